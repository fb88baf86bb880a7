/*
 * Helpers that drive the player window by hand for tests. showPlayer stops the position, render
 * and notification timers, so their handlers run only when tickPosition and tickRender invoke the
 * timers' timeout signals. Tone files are kept in one function-local temporary folder and map,
 * keyed by format, length and frequency, so a later call with the same key reuses the file made
 * first. advance and record feed the output in blocks of at most 1024 frames, and record stores
 * two floats per frame. positionSeconds and state ask the engine about whatever stream the
 * window's session holds at the moment of the call.
 */
#include "app/PlayerFixture.h"
#include "app/Controls.h"
#include "app/CueSlider.h"

#include "playlist/PlaylistModel.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMetaObject>
#include <QTimer>
#include <cmath>
#include <map>
#include <memory>

namespace brivano::testing {

std::int64_t framesOf(double seconds) {
    // llround rounds to the nearest whole frame, with halves going away from zero, so a length
    // that falls between two frames goes to the nearer one.
    return std::llround(seconds * audio::kSampleRate);
}

std::string keyName(Qt::Key key) {
    // QTest::toString hands over a new[] buffer.
    const std::unique_ptr<char[]> text(QTest::toString(key));
    // The text is copied into the returned std::string before the unique_ptr frees the buffer at
    // the end of the scope.
    return text.get();
}

app::TfrmMain& PlayerFixture::showPlayer() {
    app::TfrmMain& w = showWindow();
    // With the timers stopped, the test alone decides when each handler runs; tickPosition and
    // tickRender still reach the handlers through the signals.
    FindControl<QTimer>(w, "TimerPosition")->stop();
    FindControl<QTimer>(w, "TimerRender")->stop();
    FindControl<QTimer>(w, "TimerNotification")->stop();
    return w;
}

QString PlayerFixture::toneFile(test::AudioFormat format, double seconds, const QString& extension,
                                double frequency) {
    // Both statics live for the whole program, so every test shares this folder and the files
    // already made in it.
    static QTemporaryDir folder;
    static std::map<QString, QString> made;
    // The extension is not part of the key, so copies made for different extensions all come from
    // one generated file.
    const QString key = QStringLiteral("%1-%2-%3")
                            .arg(QString::fromStdString(test::formatName(format)))
                            .arg(seconds)
                            .arg(frequency);
    auto found = made.find(key);
    if (found == made.end()) {
        test::ToneSpec spec;
        spec.format = format;
        spec.seconds = seconds;
        spec.frequency = frequency;
        spec.layout = test::Layout::Stereo;
        std::string error;
        const std::string path =
            test::makeToneFile(folder.path().toStdString(), key.toStdString(), spec, &error);
        // On failure the test is marked failed with the error text, but the empty path is still
        // stored, so later calls with this key return it without trying again.
        EXPECT_FALSE(path.empty()) << error;
        found = made.emplace(key, QString::fromStdString(path)).first;
    }
    // An empty extension returns the generated file itself, with no copy.
    if (extension.isEmpty())
        return found->second;
    // The copy is named after the key plus the extension; for example, ".MP3" gives
    // "<folder>/<key>.MP3".
    const QString copy = folder.path() + "/" + key + extension;
    // The copy is made once; a copy left by an earlier call is reused, and QFile::copy would not
    // overwrite it in any case.
    if (!QFile::exists(copy)) {
        EXPECT_TRUE(QFile::copy(found->second, copy)) << copy.toStdString();
    }
    return copy;
}

void PlayerFixture::selectPlaylistEntry() {
    // The row is inserted at the top, so index 0 in the next line is this row.
    FindControl<playlist::PlaylistModel>(window(), "playlistEntries")
        ->insertAtTop({QStringLiteral("tone")});
    window().setCurrentPlaylistEntry(0);
}

app::TfrmMain& PlayerFixture::loaded() {
    app::TfrmMain& w = showPlayer();
    w.LoadAudio(toneFile(test::AudioFormat::Wav, 10.0));
    EXPECT_NE(w.session().stream(), 0u);
    selectPlaylistEntry();
    return w;
}

void PlayerFixture::releaseKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = window().focusWidget();
    // When nothing has focus, the key goes to the window itself.
    QWidget* receiver = focus ? focus : &window();
    // The window acts only on the release of a press it saw.
    QTest::keyPress(receiver, key, modifiers);
    QTest::keyRelease(receiver, key, modifiers);
}

void PlayerFixture::advance(double seconds) {
    // In a void helper a failed ASSERT returns from advance only; the calling test keeps running.
    ASSERT_NE(m_output, nullptr);
    std::int64_t frames = framesOf(seconds);
    while (frames > 0) {
        // Frames are played in blocks of at most 1024; for example, 2500 frames go as 1024, 1024
        // and 452.
        const int block = static_cast<int>(std::min<std::int64_t>(frames, 1024));
        ASSERT_TRUE(m_output->advance(block));
        frames -= block;
    }
}

std::vector<float> PlayerFixture::record(double seconds) {
    // The buffer holds two floats per frame for interleaved stereo and is sized once, before any
    // block plays.
    std::vector<float> out(static_cast<std::size_t>(framesOf(seconds)) * 2);
    std::size_t done = 0;
    while (done < out.size() / 2) {
        const int block = static_cast<int>(std::min<std::size_t>(out.size() / 2 - done, 1024));
        // Each block writes 2 × block floats, starting just after the frames already recorded;
        // unlike advance, a failed block is only recorded and the loop goes on.
        EXPECT_TRUE(m_output->advance(block, out.data() + 2 * done));
        done += static_cast<std::size_t>(block);
    }
    return out;
}

void PlayerFixture::dragCue(int seconds) {
    // The value is set between the press and the release, so it changes while the slider counts as
    // held.
    holdCue();
    FindControl<app::CueSlider>(window(), "hspositionScratch")->setValue(seconds);
    letGoOfCue();
}

void PlayerFixture::holdCue() {
    // The signal is emitted directly and no mouse event reaches the slider, so only the slots
    // connected to the signal run.
    emit FindControl<app::CueSlider>(window(), "hspositionScratch")->mousePressed(Qt::LeftButton);
}

void PlayerFixture::letGoOfCue() {
    emit FindControl<app::CueSlider>(window(), "hspositionScratch")->mouseReleased(Qt::LeftButton);
}

void PlayerFixture::tickPosition() {
    // invokeMethod on the signal's name emits timeout synchronously, so the connected handler runs
    // now even though the timer is stopped.
    QMetaObject::invokeMethod(FindControl<QTimer>(window(), "TimerPosition"), "timeout");
}

void PlayerFixture::tickRender() {
    QMetaObject::invokeMethod(FindControl<QTimer>(window(), "TimerRender"), "timeout");
}

double PlayerFixture::positionSeconds() {
    // The stream is read from the session on every call, so after a new load these queries follow
    // the new stream.
    const auto stream = window().session().stream();
    return m_engine.framesToSeconds(stream, m_engine.positionFrames(stream));
}

audio::PlaybackState PlayerFixture::state() {
    return m_engine.state(window().session().stream());
}

} // namespace brivano::testing
