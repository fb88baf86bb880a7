/*
 * Gives each session test a preset store in its own temporary folder and a shared tone file, turns
 * seconds into frames, and drives playback through the harness. The constructor opens the store,
 * passes the session a plain pointer to it and collects notices and store failures; the destructor
 * fails the test if any store failure was announced. The tone file is made once per program.
 */
#include "practice/SessionFixture.h"

#include "audio/fixtures/Fixtures.h"
#include "presets/StoreStartup.h"

#include <cmath>

namespace brivano::practice::test {

// Rounds to the nearest frame, so Frames(1.0) is exactly kSampleRate.
std::int64_t Frames(double seconds) {
    return std::llround(seconds * audio::kSampleRate);
}

SessionFixture::SessionFixture() {
    EXPECT_TRUE(m_dir.isValid());
    presets::OpenedStore opened = presets::OpenStore(storePath());
    EXPECT_TRUE(opened.store) << opened.errorText.toStdString();
    m_store = std::move(opened.store);
    // The session is declared after the store, so it is destroyed first and never holds a dangling
    // pointer.
    m_session.setStore(m_store.get());
    QObject::connect(&m_session, &PracticeSession::notice,
                     [this](const QString& text, int) { m_notices << text; });
    QObject::connect(&m_session, &PracticeSession::storeFailed,
                     [this](const QString& text) { m_storeFailures << text; });
}

SessionFixture::~SessionFixture() {
    EXPECT_TRUE(m_storeFailures.isEmpty()) << m_storeFailures.join('\n').toStdString();
}

QString SessionFixture::storePath() const {
    return m_dir.filePath(QStringLiteral("presetdata.cds"));
}

QString SessionFixture::songFile() {
    // Declared before the path, so the folder exists when the lambda runs; it lives until the
    // program ends, and so does the file.
    static QTemporaryDir folder;
    static const QString path = [] {
        brivano::test::ToneSpec spec;
        spec.format = brivano::test::AudioFormat::Wav;
        spec.seconds = kSongSeconds;
        spec.layout = brivano::test::Layout::Stereo;
        std::string error;
        const std::string made =
            brivano::test::makeToneFile(folder.path().toStdString(), "song", spec, &error);
        EXPECT_FALSE(made.empty()) << error;
        return QString::fromStdString(made);
    }();
    return path;
}

void SessionFixture::load() {
    ASSERT_TRUE(m_session.loadPresetsFor(songFile()));
    m_session.openStream(songFile());
    ASSERT_TRUE(m_session.hasStream());
    m_session.applyPreset(0, false);
}

void SessionFixture::setPosition(double seconds) {
    ASSERT_TRUE(m_harness.engine.setPosition(m_session.stream(), Frames(seconds)));
}

double SessionFixture::position() {
    return m_session.positionSeconds();
}

void SessionFixture::play(double seconds) {
    // Advances the output clock by whole frames; the session only sees the change through its own
    // calls.
    m_harness.pull(Frames(seconds));
}

} // namespace brivano::practice::test
