// The player's wiring: the spectrum renderer, the handlers of the transport, sound, equaliser and
// cue controls, the two timers, and the window's key releases.
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/EventHook.h"
#include "app/KeyRouter.h"
#include "app/MainForm.h"
#include "app/ValueSlider.h"
#include "app/WrapButton.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace brivano::app {

void TfrmMain::CreatePlayer() {
    spectrum = std::make_unique<TSpectrum>(paintFrame->width(), paintFrame->height());
    spectrum->ShowPeak = true;
    spectrum->BkgColor = Qt::black;
    spectrum->PeakColor = Qt::red;
    spectrum->PenColor = Qt::white;
    spectrum->DrawType = 1;
    paintFrame->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() != QEvent::Paint)
            return false;
        QPainter(paintFrame).drawImage(0, 0, spectrum->frame());
        return true;
    }));
    connect(TimerRender, &QTimer::timeout, this, &TfrmMain::TimerRenderTimer);

    // The window acts once on each key pressed and let go in it (KeyRouter), and the focused
    // control still gets the release. Typing in the two edit fields is no command, also when the
    // field has passed the focus on by the time the release is handed to the window.
    keyRouter->setReleaseHandler([this](int key, QWidget* receiver) {
        if (receiver != edtSearchAudio && receiver != edtPresetName)
            FormKeyUp(key);
    });

    // The transport buttons never take the focus, so a click on them leaves the keys where they
    // were and the space bar never presses them.
    for (QPushButton* button : {btnRewind, btnPlay, btnRepeat})
        button->setFocusPolicy(Qt::NoFocus);
    connect(btnPlay, &QPushButton::clicked, this, &TfrmMain::btnPlayClick);
    connect(btnRewind, &QPushButton::clicked, this, [this] {
        btnRewind->setChecked(true); // it keeps its pressed look
        RewindAudio();
    });
    connect(btnRepeat, &QPushButton::clicked, this, &TfrmMain::UpdateRepeat);
    connect(TimerPosition, &QTimer::timeout, this, &TfrmMain::TimerPositionTimer);

    connect(hspositionScratch, &CueSlider::mousePressed, this, &TfrmMain::CuePressed);
    connect(hspositionScratch, &CueSlider::mouseReleased, this, &TfrmMain::CueReleased);
    connect(hspositionScratch, &QSlider::valueChanged, this, &TfrmMain::CueChanged);

    ConnectSessionToControls();
    ConnectWaveformStrip();

    connect(tbTempo, &ValueSlider::changed, this, &TfrmMain::tbTempoPositionChanged);
    connect(tbPitch, &ValueSlider::changed, this, &TfrmMain::tbPitchPositionChanged);
    connect(tbCents, &ValueSlider::changed, this, &TfrmMain::tbCentsPositionChanged);
    connect(tbVolume, &ValueSlider::changed, this, &TfrmMain::tbVolumePositionChanged);
    connect(tbMix, &ValueSlider::changed, this, &TfrmMain::tbMixPositionChanged);
    const std::pair<ValueSlider*, double> defaults[] = {{tbTempo, 0.0},
                                                        {tbPitch, 0.0},
                                                        {tbCents, 0.0},
                                                        {tbVolume, practice::kVolumeDefault},
                                                        {tbMix, 0.0}};
    for (const auto& [slider, position] : defaults)
        connect(slider, &ValueSlider::rightButtonReleased, this,
                [slider, position] { slider->setPosition(position); });
    btnDefaultSettings->installEventFilter(new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease)
            SetDefaultSettings();
        return false;
    }));

    connect(chkEQ, &QCheckBox::clicked, this, &TfrmMain::chkEQClick);
    const auto bands = eqSliders();
    for (int band = 0; band < static_cast<int>(bands.size()); ++band) {
        EqSlider* const slider = bands[band];
        connect(slider, &QSlider::valueChanged, this,
                [this, band, slider] { UpdateEQ(band, slider->maximum() - slider->value()); });
        connect(slider, &EqSlider::rightButtonReleased, this,
                [slider] { slider->setValue(practice::kEqBandDefault); });
    }
}

} // namespace brivano::app
