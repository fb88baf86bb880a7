// The window's commands beyond the player's controls: the Help menu and "Check For Updates" on
// the menu bar, the shortcuts of the menus and of the playlist's context menu with the order in
// which a key reaches them, and the dialogs behind the Help menu and the update command.
#include "app/AboutForm.h"
#include "app/HelpWindow.h"
#include "app/KeyRouter.h"
#include "app/MainForm.h"
#include "app/UpdateForm.h"
#include "update/UpdateChecker.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QMenuBar>

namespace brivano::app {

void TfrmMain::CreateHelpMenu() {
    mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    actShowHelp = new QAction(QStringLiteral("Help "), this);
    actShowHelp->setObjectName(QStringLiteral("actShowHelp"));
    connect(actShowHelp, &QAction::triggered, this, &TfrmMain::actShowHelpExecute);
    mnuHelp->addAction(actShowHelp);
    mnuWebsite = mnuHelp->addAction(QStringLiteral("Brivano Website"));
    mnuWebsite->setObjectName(QStringLiteral("mnuWebsite"));
    connect(mnuWebsite, &QAction::triggered, this, &TfrmMain::mnuWebsiteClick);
    mnuHelp->addSeparator();
    mnuAbout = mnuHelp->addAction(QStringLiteral("About..."));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &TfrmMain::mnuAboutClick);

    // A command right on the menu bar. The action of the same name is in the action list with the
    // same handler; no menu item is bound to it.
    mnuCheckForUpdates = menuBar()->addAction(QStringLiteral("Check For Updates"));
    mnuCheckForUpdates->setObjectName(QStringLiteral("mnuCheckForUpdates"));
    connect(mnuCheckForUpdates, &QAction::triggered, this, &TfrmMain::actCheckForUpdatesExecute);
    actCheckForUpdates = new QAction(QStringLiteral("Check For Updates"), this);
    actCheckForUpdates->setObjectName(QStringLiteral("actCheckForUpdates"));
    connect(actCheckForUpdates, &QAction::triggered, this, &TfrmMain::actCheckForUpdatesExecute);
    addAction(actShowHelp);
    addAction(actCheckForUpdates);
}

void TfrmMain::CreateShortcuts() {
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {actAddFile, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {actLocateFile, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {actSearchFile, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {actShowHelp, QKeySequence(Qt::Key_F1)},
        {mnuExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        // The context menu's items carry shortcuts of their own.
        {pmAddFile, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {pmOpenPlaylist, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {pmSavePlaylistAs, QKeySequence(Qt::CTRL | Qt::Key_S)},
    };
    for (const auto& [action, shortcut] : shortcuts) {
        action->setShortcut(shortcut);
        KeyRouter::showOnly(action);
    }
    keyRouter = new KeyRouter(this);
    keyRouter->addContextMenu(lbPlayList, PopupMenu, [this] { PopupMenuPopup(); });
}

void TfrmMain::CreateHelpAndUpdateDialogs() {
    frmAbout = new TfrmAbout(m_desktop, this);
    update::UpdateSettings updateSettings;
    updateSettings.dataFolder = appDataPath;
    frmUpdate = new TfrmUpdate(m_desktop, std::move(updateSettings), this);
    // "Install New Version" has handed the installer to the desktop: the program ends as after
    // "Exit Program", without asking again.
    connect(frmUpdate, &TfrmUpdate::quitRequested, this, &TfrmMain::endRequested);
    helpWindow = new HelpWindow(this);
    helpWindow->setObjectName(QStringLiteral("helpWindow"));
}

void TfrmMain::actShowHelpExecute() {
    if (helpWindow)
        helpWindow->showHelpTopic(kHelpContentsTopic);
}

void TfrmMain::mnuWebsiteClick() {
    if (frmAbout)
        frmAbout->openWebsite();
}

void TfrmMain::mnuAboutClick() {
    if (frmAbout)
        frmAbout->showModal();
}

void TfrmMain::actCheckForUpdatesExecute() {
    if (frmUpdate)
        frmUpdate->checkForUpdates();
}

} // namespace brivano::app
