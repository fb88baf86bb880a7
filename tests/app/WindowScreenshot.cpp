// Renders the real main window offscreen into a PNG for the README: a playlist with one generated
// file playing at tempo -30 and pitch +2 with the equaliser on, its waveform and a loop region.
//
//   window_screenshot AUDIO_FILE OUTPUT.png   (QT_QPA_PLATFORM=offscreen; see
//                                             scripts/make-screenshot.sh)
#include "app/MainForm.h"
#include "app/ScriptedDesktop.h"
#include "audio/AudioOutput.h"
#include "practice/PracticeSession.h"
#include "waveform/WaveformLoader.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace brivano;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_screenshot AUDIO_FILE OUTPUT.png\n");
        return 2;
    }
    const QString audioFile = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir documents;
    audio::AudioEngine engine;
    audio::NullOutput* output = nullptr;
    testing::ScriptedDesktop desktop;
    app::TfrmMain window(
        documents.path(), engine,
        [&output] {
            auto made = std::make_unique<audio::NullOutput>();
            output = made.get();
            return made;
        },
        desktop);
    if (window.startupFailed())
        return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);

    window.AddAudioFiles({audioFile});
    window.setCurrentPlaylistEntry(0);
    window.LoadAudio(audioFile);
    auto* loader = window.findChild<waveform::WaveformLoader*>();
    if (!loader || !QTest::qWaitFor([loader] { return loader->complete(); }, 30000)) {
        std::fprintf(stderr, "the waveform did not come\n");
        return 1;
    }
    practice::PracticeSession& session = window.session();
    session.setTempo(-30);
    session.setPitch(2);
    session.setEqOn(true);
    session.setPointers(std::int64_t{12} * audio::kSampleRate,
                        std::int64_t{20} * audio::kSampleRate);
    session.setPresetLoop(true);
    window.SetPlayButton(true, true);
    // Some sound played, so that the playhead, the position and the spectrum show it.
    for (int block = 0; block < 200 && output; ++block)
        output->advance(1024);
    window.TimerPositionTimer();
    window.TimerRenderTimer();
    QTest::qWait(100);
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
