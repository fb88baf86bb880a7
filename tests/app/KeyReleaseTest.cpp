// The window's key releases as the window system delivers them: one command for each physical
// press, however long the key is held and however the repeats come, none for a key whose press
// went to another window, and none from the sound sliders, which take the focus but no keys.
#include "app/Controls.h"
#include "app/CueSlider.h"
#include "app/PlayerFixture.h"
#include "app/ValueSlider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>
#include <functional>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;
using audio::PlaybackState;
using test::AudioFormat;

namespace {

// An upper bound only: the wait ends as soon as the window has acted.
constexpr int kActLimitMs = 2000;

QString stateName(PlaybackState state) {
    switch (state) {
    case PlaybackState::Stopped:
        return "stopped";
    case PlaybackState::Playing:
        return "playing";
    case PlaybackState::Paused:
        return "paused";
    case PlaybackState::Stalled:
        return "stalled";
    }
    return "?";
}

// A key event as the window system hands it over, with its time stamp in milliseconds.
void sendKey(QWidget* to, QEvent::Type type, Qt::Key key, quint64 timestamp,
             bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(to, &event);
}

class KeyReleaseTest : public PlayerFixture {
public: // for the table's lambdas
    QWidget* receiver() {
        QWidget* focus = window().focusWidget();
        return focus ? focus : &window();
    }

    void playFrom(int seconds) {
        releaseKey(Qt::Key_Space);
        ASSERT_EQ(state(), PlaybackState::Playing);
        dragCue(seconds);
    }

    QString transport() {
        return QStringLiteral("%1 s %2")
            .arg(std::lround(positionSeconds()))
            .arg(stateName(state()));
    }
};

// Each key, put where one press of it shows, and how it shows.
struct KeyEffect {
    Qt::Key key;
    std::function<void(KeyReleaseTest&, TfrmMain&)> prepare;
    std::function<QString(KeyReleaseTest&, TfrmMain&)> read;
    QString before;
    QString once; // a second press would change it again
};

enum class Way {
    Tap,               // pressed and let go
    HeldOnX11,         // held: release/press pairs with one time stamp, not marked as repeats
    HeldMarkedRepeats, // held: the pairs marked as auto-repeated
    NoTimestamps,      // pressed and let go by events without a time
    SliderFocused,     // pressed and let go while the volume slider has the focus
    PressedElsewhere,  // pressed in another window (a box closed by it), let go in this one
};

std::string wayName(Way way) {
    const char* names[] = {"tap",      "held on X11",    "held, repeats marked",
                           "no times", "slider focused", "pressed in another window"};
    return names[static_cast<int>(way)];
}

TEST_F(KeyReleaseTest, EachPressOfTheWindowActsOnceOnItsRelease) {
    const auto tempo = [](KeyReleaseTest&, TfrmMain& w) {
        return QString::number(FindControl<app::ValueSlider>(w, "tbTempo")->position());
    };
    const auto pitch = [](KeyReleaseTest&, TfrmMain& w) {
        return QString::number(FindControl<app::ValueSlider>(w, "tbPitch")->position());
    };
    const auto transport = [](KeyReleaseTest& t, TfrmMain&) { return t.transport(); };
    const auto cue = [](KeyReleaseTest&, TfrmMain& w) {
        return QString::number(FindControl<app::CueSlider>(w, "hspositionScratch")->value());
    };
    const KeyEffect effects[] = {
        {Qt::Key_Space, [](KeyReleaseTest&, TfrmMain&) {}, transport, "0 s stopped", "0 s playing"},
        {Qt::Key_Return, [](KeyReleaseTest& t, TfrmMain&) { t.playFrom(5); }, transport,
         "5 s playing", "0 s playing"},
        {Qt::Key_T,
         [](KeyReleaseTest&, TfrmMain& w) {
             FindControl<app::ValueSlider>(w, "tbTempo")->setPosition(-30);
         },
         tempo, "-30", "0"},
        {Qt::Key_P,
         [](KeyReleaseTest&, TfrmMain& w) {
             FindControl<app::ValueSlider>(w, "tbPitch")->setPosition(2);
         },
         pitch, "2", "0"},
        {Qt::Key_Right, [](KeyReleaseTest& t, TfrmMain&) { t.playFrom(2); }, cue, "2", "5"},
        {Qt::Key_Left, [](KeyReleaseTest& t, TfrmMain&) { t.playFrom(5); }, cue, "5", "2"},
    };
    const Way ways[] = {Way::Tap,          Way::HeldOnX11,     Way::HeldMarkedRepeats,
                        Way::NoTimestamps, Way::SliderFocused, Way::PressedElsewhere};

    for (const KeyEffect& effect : effects) {
        for (const Way way : ways) {
            SCOPED_TRACE(keyName(effect.key) + ", " + wayName(way));
            TfrmMain& w = loaded();
            effect.prepare(*this, w);
            ASSERT_EQ(effect.read(*this, w), effect.before);
            if (way == Way::SliderFocused) {
                FindControl<app::ValueSlider>(w, "tbVolume")->setFocus();
                ASSERT_EQ(receiver(), FindControl<app::ValueSlider>(w, "tbVolume"));
            }
            const Qt::Key key = effect.key;
            const bool timed = way != Way::NoTimestamps;
            QWidget other; // another window, such as a message box
            if (way == Way::PressedElsewhere) {
                other.show();
                sendKey(&other, QEvent::KeyPress, key, 1000);
                other.hide();
            } else {
                sendKey(receiver(), QEvent::KeyPress, key, timed ? 1000 : 0);
            }
            if (way == Way::HeldOnX11 || way == Way::HeldMarkedRepeats) {
                const bool marked = way == Way::HeldMarkedRepeats;
                for (const quint64 repeat : {1500u, 1533u, 1566u}) {
                    sendKey(receiver(), QEvent::KeyRelease, key, repeat, marked);
                    sendKey(receiver(), QEvent::KeyPress, key, repeat, marked);
                }
                EXPECT_EQ(effect.read(*this, w), effect.before) << "still held";
            }
            sendKey(receiver(), QEvent::KeyRelease, key, timed ? 2000 : 0);

            if (way == Way::PressedElsewhere) {
                EXPECT_EQ(effect.read(*this, w), effect.before);
            } else if (way == Way::NoTimestamps) {
                EXPECT_EQ(effect.read(*this, w), effect.once) << "at once: nothing can follow";
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return effect.read(*this, w) == effect.once; },
                                            kActLimitMs));
                EXPECT_EQ(effect.read(*this, w), effect.once);
            }
            EXPECT_EQ(FindControl<app::ValueSlider>(w, "tbVolume")->position(), 100)
                << "no key moves a sound slider";
            destroyWindow();
        }
    }
}

TEST_F(KeyReleaseTest, NoKeyMovesAFocusedSoundSlider) {
    TfrmMain& w = loaded();
    const std::pair<app::ValueSlider*, double> sliders[] = {
        {FindControl<app::ValueSlider>(w, "tbTempo"), -30},
        {FindControl<app::ValueSlider>(w, "tbPitch"), 2},
        {FindControl<app::ValueSlider>(w, "tbCents"), 35},
        {FindControl<app::ValueSlider>(w, "tbVolume"), 70},
        {FindControl<app::ValueSlider>(w, "tbMix"), -3}};
    for (const auto& [slider, position] : sliders)
        slider->setPosition(position);
    for (const auto& [slider, position] : sliders) {
        slider->setFocus();
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                  Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
            QTest::keyClick(slider, key);
            for (const auto& [each, kept] : sliders)
                EXPECT_EQ(each->position(), kept)
                    << slider->objectName().toStdString() << " " << keyName(key);
        }
    }
}

} // namespace
