// The About dialog's links and the help window with its pages.
#include "app/AboutForm.h"
#include "app/HelpWindow.h"
#include "app/ScriptedDesktop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QQueue>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

using brivano::app::AboutLinks;
using brivano::app::HelpTopics;
using brivano::app::HelpTopicUrl;
using brivano::app::HelpWindow;
using brivano::app::TfrmAbout;
using brivano::testing::ScriptedDesktop;

namespace {

// Fixed addresses, so the expected texts and the opened URLs below do not depend on the build's
// own links.
AboutLinks testLinks() {
    AboutLinks links;
    links.website = QStringLiteral("https://www.example.org/brivano");
    links.supportEmail = QStringLiteral("help@example.org");
    return links;
}

// Every page of the manual as built into the program.
QStringList helpPages() {
    return QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files);
}

// The links of a document and the anchor names it defines, as the browser sees them.
struct PageAnchors {
    QStringList hrefs;
    QSet<QString> names;
};

// Anchor names can sit on text fragments or on block formats, so both are gathered. A link to
// either kind then counts as reaching an existing place.
PageAnchors anchorsOf(const QTextDocument& document) {
    PageAnchors anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.anchorHref().isEmpty())
                anchors.hrefs.append(format.anchorHref());
            for (const QString& name : format.anchorNames())
                anchors.names.insert(name);
        }
        for (const QString& name :
             block.blockFormat().property(QTextFormat::AnchorName).toStringList())
            anchors.names.insert(name);
    }
    return anchors;
}

} // namespace

class AboutTest : public ::testing::Test {
protected:
    // The owner is shown and exposed first so that its frame geometry is real when the dialog's
    // centring is compared against it.
    void SetUp() override {
        m_owner.setGeometry(100, 80, 907, 496);
        m_owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_owner));
    }

    QWidget m_owner;
    ScriptedDesktop m_desktop;
};

TEST_F(AboutTest, ShowsTheNameAndBothAddressesWithTheFocusOnOK) {
    TfrmAbout about(m_desktop, &m_owner, testLinks());
    about.showModal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));

    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Brivano"));
    EXPECT_EQ(about.size(), QSize(478, 302));
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Compares the dialog's centre with the owner's frame geometry, which includes the window
    // decorations.
    EXPECT_EQ(about.geometry().center(), m_owner.frameGeometry().center());
    EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);

    EXPECT_EQ(about.lblProductName->text(), QStringLiteral("Brivano"));
    EXPECT_EQ(about.lblProductName->pos(), QPoint(168, 96));
    EXPECT_EQ(about.lblProductName->font().pixelSize(), 16);
    EXPECT_EQ(about.btnOK->geometry(), QRect(185, 258, 100, 30));
    EXPECT_EQ(about.focusWidget(), about.btnOK);

    const std::tuple<QLabel*, QString, QPoint> links[] = {
        {about.Label6, testLinks().website, QPoint(174, 167)},
        {about.Label7, testLinks().supportEmail, QPoint(174, 188)},
    };
    for (const auto& [label, shown, at] : links) {
        EXPECT_EQ(label->text(), shown);
        EXPECT_EQ(label->pos(), at);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(about.lblWebsiteCaption->text(), QStringLiteral("web-site:"));
    EXPECT_EQ(about.lblSupportCaption->text(), QStringLiteral("support:"));

    // A second showing takes the focus back to OK, wherever it was left.
    about.Label6->setFocusPolicy(Qt::StrongFocus);
    about.Label6->setFocus();
    QTest::mouseClick(about.btnOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    about.showModal();
    EXPECT_EQ(about.focusWidget(), about.btnOK);
}

TEST_F(AboutTest, LinksOpenTheWebsiteAndANewMailToSupport) {
    TfrmAbout about(m_desktop, &m_owner, testLinks());
    about.showModal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));

    QTest::mouseClick(about.Label6, Qt::LeftButton);
    QTest::mouseClick(about.Label7, Qt::RightButton); // any button opens, as on release
    ASSERT_EQ(m_desktop.openedUrls().size(), 2);
    EXPECT_EQ(m_desktop.openedUrls()[0], QUrl(QStringLiteral("https://www.example.org/brivano")));
    EXPECT_EQ(m_desktop.openedUrls()[1].toString(),
              QStringLiteral("mailto:help@example.org?subject=Brivano&body="));
    EXPECT_EQ(m_desktop.openedUrls()[1].scheme(), QStringLiteral("mailto"));

    // A press that is let go away from the link opens nothing.
    QTest::mousePress(about.Label6, Qt::LeftButton);
    // The release happens outside the label, at (-5, -5) in its coordinates.
    QTest::mouseRelease(about.Label6, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(m_desktop.openedUrls().size(), 2);

    // The window's "Brivano Website" goes the same way.
    about.openWebsite();
    ASSERT_EQ(m_desktop.openedUrls().size(), 3);
    EXPECT_EQ(m_desktop.openedUrls()[2], m_desktop.openedUrls()[0]);
    // Opening links raises no message box on the scripted desktop.
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST(AboutDefaults, TheBuildsAddressesAreWellFormed) {
    ScriptedDesktop desktop;
    TfrmAbout about(desktop);
    // Uses the build's default links rather than testLinks(), so the real addresses are checked
    // for form.
    const QUrl website(about.Label6->text());
    EXPECT_TRUE(website.isValid());
    EXPECT_TRUE(website.scheme() == QStringLiteral("https") ||
                website.scheme() == QStringLiteral("http"));
    const QUrl mail = about.supportMailUrl();
    EXPECT_TRUE(mail.isValid());
    EXPECT_EQ(mail.path(), about.Label7->text());
    EXPECT_EQ(mail.query(), QStringLiteral("subject=Brivano&body="));
}

TEST(HelpWindowTest, TopicOneHundredIsTheContentsPage) {
    HelpWindow help;
    help.showHelpTopic(100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    EXPECT_EQ(help.browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
    EXPECT_EQ(help.browser()->documentTitle(), QStringLiteral("Contents"));
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Brivano Help - Contents"));
    EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("Getting started")));

    // A topic without a page of its own falls back to the contents rather than a blank window.
    help.showHelpTopic(110);
    // Topic 110 has a page of its own, so it must not land on the contents.
    EXPECT_NE(help.browser()->source(), HelpTopicUrl(100));
    help.showHelpTopic(12345);
    EXPECT_EQ(help.browser()->source(), HelpTopicUrl(100));
}

TEST(HelpWindowTest, EveryTopicHasItsOwnLoadablePage) {
    HelpWindow help;
    QSet<QUrl> seen;
    for (int topic : HelpTopics()) {
        SCOPED_TRACE(topic);
        const QUrl url = HelpTopicUrl(topic);
        // ':' followed by a qrc URL's path gives the resource file path. For example,
        // "/help/index.html" becomes ":/help/index.html".
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + url.path())) << url.toString().toStdString();
        EXPECT_FALSE(seen.contains(url));
        seen.insert(url);
        help.showHelpTopic(topic);
        EXPECT_EQ(help.browser()->source(), url);
        EXPECT_FALSE(help.browser()->documentTitle().isEmpty());
        EXPECT_GT(help.browser()->toPlainText().size(), 200);
    }
    // Every page built into the program is a topic that F1 or a link can reach by number.
    EXPECT_EQ(seen.size(), helpPages().size());
}

TEST(HelpWindowTest, EveryLinkOfEveryPageLeadsToAnExistingPageAndPlace) {
    const QStringList pages = helpPages();
    // A lower bound, so the crawl below cannot pass by finding an empty or missing help folder.
    ASSERT_GE(pages.size(), 10);

    // Load every page the way the window does, then follow every link from it.
    QHash<QString, PageAnchors> anchors;
    QTextBrowser browser;
    for (const QString& page : pages) {
        browser.setSource(QUrl(QStringLiteral("qrc:/help/") + page));
        EXPECT_FALSE(browser.documentTitle().isEmpty()) << page.toStdString();
        anchors.insert(page, anchorsOf(*browser.document()));
    }

    // Breadth-first from the contents page. Each page is queued once, the first time a link
    // reaches it.
    QSet<QString> reached{QStringLiteral("index.html")};
    QQueue<QString> queue{{QStringLiteral("index.html")}};
    while (!queue.isEmpty()) {
        const QString page = queue.dequeue();
        const QUrl base(QStringLiteral("qrc:/help/") + page);
        for (const QString& href : anchors.value(page).hrefs) {
            SCOPED_TRACE((page + QStringLiteral(" -> ") + href).toStdString());
            // Relative links are resolved against the page they appear on, as the browser does.
            // The assertion then stops the test at the first link that leaves the built-in
            // resources.
            const QUrl target = base.resolved(QUrl(href));
            ASSERT_EQ(target.scheme(), QStringLiteral("qrc"));
            const QString file = QFileInfo(target.path()).fileName();
            ASSERT_TRUE(anchors.contains(file)) << "no such page";
            if (target.hasFragment()) {
                EXPECT_TRUE(anchors.value(file).names.contains(target.fragment()))
                    << "no such place on the page";
            }
            if (!reached.contains(file)) {
                reached.insert(file);
                queue.enqueue(file);
            }
        }
    }
    // No page is left that the contents cannot lead to.
    EXPECT_EQ(reached.size(), pages.size());
}
