/*
 * Maps topic numbers to manual pages under qrc:/help/ and shows them in a top-level window.
 * HelpTopicUrl looks a topic up in the page table, and HelpTopics lists the table's topics in
 * table order. The Contents, Back and Forward buttons drive the QTextBrowser's history. The
 * browser's backwardAvailable and forwardAvailable signals switch the Back and Forward buttons on
 * and off, and every page change retitles the window from the page's HTML title. The constructor
 * registers the resources before any page is loaded.
 */
#include "app/HelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// The help pages live in a static library; naming their initialiser here makes sure the linker
// keeps them. Q_INIT_RESOURCE must be used outside any namespace.
static void InitHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace brivano::app {

namespace {

struct HelpPage {
    int topic;
    const char* file;
};

// Topic numbers leave gaps so that pages can be added between others without renumbering.
constexpr HelpPage kHelpPages[] = {
    {kHelpContentsTopic, "index.html"},
    {110, "mainwindow.html"},
    {120, "playing.html"},
    {130, "loops.html"},
    {140, "presets.html"},
    {150, "filememory.html"},
    {160, "sound.html"},
    {170, "equalizer.html"},
    {180, "playlists.html"},
    {190, "menus.html"},
    {200, "keyboard.html"},
    {210, "files.html"},
    {220, "preferences.html"},
    {230, "updates.html"},
    {240, "about.html"},
};

constexpr char kHelpRoot[] = "qrc:/help/";
constexpr char kTitle[] = "Brivano Help";

} // namespace

// The fallback is the table's first entry, the contents page. Topic 125 has no entry, so it gives
// qrc:/help/index.html. The loop does not stop at a match, so if a topic appeared twice the later
// entry would win.
QUrl HelpTopicUrl(int topic) {
    const char* file = kHelpPages[0].file;
    for (const HelpPage& page : kHelpPages) {
        if (page.topic == topic)
            file = page.file;
    }
    return QUrl(QString::fromLatin1(kHelpRoot) + QString::fromLatin1(file));
}

QList<int> HelpTopics() {
    QList<int> topics;
    for (const HelpPage& page : kHelpPages)
        topics.append(page.topic);
    return topics;
}

// Qt::Window makes the help a window of its own even when it has a parent, so it is not drawn
// inside the parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    InitHelpResources();
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    resize(780, 600);

    m_contents = new QPushButton(QStringLiteral("Contents"), this);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_forward = new QPushButton(QStringLiteral("Forward"), this);
    // Both start disabled because the history is empty; the browser's availability signals switch
    // them on once there is a page to go back or forward to.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Every link of the manual points at another page of it; nothing leaves the program.
    m_browser->setOpenExternalLinks(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_contents, &QPushButton::clicked, this,
            [this] { m_browser->setSource(HelpTopicUrl(kHelpContentsTopic)); });
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    // sourceChanged comes after the new page has loaded, so documentTitle already holds that
    // page's title.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);
}

void HelpWindow::showHelpTopic(int topic) {
    m_browser->setSource(HelpTopicUrl(topic));
    show();
    raise();
    activateWindow();
}

void HelpWindow::updateTitle() {
    const QString page = m_browser->documentTitle();
    // A page titled "Loops" gives "Brivano Help - Loops"; a page with no title leaves just
    // "Brivano Help".
    setWindowTitle(page.isEmpty() ? QString::fromLatin1(kTitle)
                                  : QString::fromLatin1(kTitle) + QStringLiteral(" - ") + page);
}

} // namespace brivano::app
