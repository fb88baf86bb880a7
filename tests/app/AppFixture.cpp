/*
 * Implements the GUI test fixture: the constructor installs an output factory that remembers the
 * NullOutput it hands over, so tests can drive the engine's clock once the window has taken the
 * output. Windows are built in the temporary documents folder, or a given one, and shown, found
 * and ended through the single m_window. Data files are written and read under the data folder
 * with gtest assertions.
 */
#include "app/AppFixture.h"

#include <QDir>
#include <QFile>

namespace brivano::testing {

AppFixture::AppFixture() {
    // m_output stays null until the window calls this factory; the unique_ptr passes ownership
    // away, and only the raw pointer is kept.
    m_makeOutput = [this] {
        auto output = std::make_unique<audio::NullOutput>();
        m_output = output.get();
        return output;
    };
}

AppFixture::~AppFixture() {
    // Ends the window in the body, before any member is destroyed, so its destruction steps still
    // find the engine, desktop and folder.
    m_window.reset();
}

QString AppFixture::dataFolder() const {
    return m_documents.path() + "/KELDORA/Brivano/";
}

void AppFixture::writeDataFile(const QString& name, const QByteArray& content) {
    // A failing ASSERT here returns from this helper only, not from the calling test.
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QFile file(dataFolder() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray AppFixture::readDataFile(const QString& name) const {
    QFile file(dataFolder() + name);
    // The "<missing>" marker makes an absent file fail a comparison readably instead of matching
    // an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

app::TfrmMain& AppFixture::createWindow() {
    return createWindowIn(m_documents.path());
}

app::TfrmMain& AppFixture::createWindowIn(const QString& documentsPath) {
    // Resetting first means the old window's destruction steps, such as saving settings, finish
    // before the new window's creation reads them. Without it, the new window would be built
    // before the old one is destroyed.
    m_window.reset();
    m_window = std::make_unique<app::TfrmMain>(documentsPath, m_engine, m_makeOutput, m_desktop);
    return *m_window;
}

app::TfrmMain& AppFixture::showWindow() {
    if (!m_window)
        createWindow();
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The first-show steps follow the show through the event queue.
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
    return *m_window;
}

void AppFixture::destroyWindow() {
    m_window.reset();
}

void AppFixture::pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyPress(target, key, modifiers);
}

void AppFixture::releaseKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyRelease(target, key, modifiers);
}

void AppFixture::typeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(target, key, modifiers);
}

void AppFixture::click(QWidget* target, Qt::MouseButton button, QPoint at) {
    // A null point selects the widget's centre, so QPoint(0, 0) can't be given to click the
    // top-left corner.
    QTest::mouseClick(target, button, Qt::NoModifier, at.isNull() ? target->rect().center() : at);
}

} // namespace brivano::testing
