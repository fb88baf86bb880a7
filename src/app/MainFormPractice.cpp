// The window's side of the practice routine: the Practice menu (the dialog, the "missed" and
// "back off" commands), their keys, and the routine's progress in the status bar.
#include "app/KeyRouter.h"
#include "app/MainForm.h"
#include "app/PracticeDialog.h"
#include "app/StatusBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace brivano::app {

void TfrmMain::CreatePractice() {
    mnuPractice = new QMenu(QStringLiteral("Practice"), this);
    mnuPractice->setObjectName(QStringLiteral("mnuPractice"));
    menuBar()->insertMenu(mnuHelp->menuAction(), mnuPractice);
    actPractice = mnuPractice->addAction(QStringLiteral("Practice Routine..."));
    actPractice->setObjectName(QStringLiteral("actPractice"));
    actPractice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    KeyRouter::showOnly(actPractice);
    connect(actPractice, &QAction::triggered, this, &TfrmMain::actPracticeExecute);
    // M and B act when let go, as T and P do; the menu only shows them.
    mnuMissedPass = mnuPractice->addAction(QStringLiteral("Missed Pass\tM"));
    mnuMissedPass->setObjectName(QStringLiteral("mnuMissedPass"));
    connect(mnuMissedPass, &QAction::triggered, m_session.get(),
            &practice::PracticeSession::markMissed);
    mnuBackOff = mnuPractice->addAction(QStringLiteral("Back Off\tB"));
    mnuBackOff->setObjectName(QStringLiteral("mnuBackOff"));
    connect(mnuBackOff, &QAction::triggered, m_session.get(), &practice::PracticeSession::backOff);

    frmPractice = new PracticeDialog(this);
    const practice::PracticeSession* s = m_session.get();
    connect(s, &practice::PracticeSession::routineStatusChanged, this,
            &TfrmMain::ShowRoutineStatus);
    // After the transport's own text: a routine in progress is told instead.
    connect(s, &practice::PracticeSession::transportChanged, this,
            [this] { ShowRoutineStatus(m_session->routineStatus()); });
}

void TfrmMain::actPracticeExecute() {
    frmPractice->setSettings(m_session->routine());
    if (frmPractice->exec() == QDialog::Accepted)
        m_session->keepRoutine(frmPractice->settings());
}

bool TfrmMain::PracticeKeyUp(int key) {
    if (key == Qt::Key_M)
        m_session->markMissed();
    else if (key == Qt::Key_B)
        m_session->backOff();
    else
        return false;
    return true;
}

void TfrmMain::ShowRoutineStatus(const QString& text) {
    const bool tell = !text.isEmpty() && m_session->transportPlaying();
    sb->setPanelText(kPanelTransport, tell ? text : m_session->transportText());
}

} // namespace brivano::app
