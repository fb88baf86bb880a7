// The main window's controls at their designed places (client-area pixels), with their captions,
// hints, ranges, defaults, fonts and tab behaviour; the menus and the timers.
#include "app/ClientArea.h"
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/EqSource.h"
#include "app/EventHook.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/PlaylistView.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "app/WrapButton.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace brivano::app {

namespace {

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    // Sets the object name and the client-area geometry, and returns the same pointer typed as the
    // widget's own class so callers can keep configuring it.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, const QString& hint = QString()) {
    auto* button = place(new QPushButton(caption, parent), name, left, top, width, height);
    button->setToolTip(hint);
    return button;
}

// Labels get only a position; adjustSize then sizes each one to its caption in the font current at
// that moment.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The range and step are the session's for the value the slider sets.
ValueSlider* makeSlider(QWidget* parent, const char* name, const practice::ValueRange& range,
                        double start, QRect place) {
    auto* slider = new ValueSlider(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setGeometry(place);
    // The range is set before the start position, so the start value is placed within the
    // session's limits.
    slider->setPositionRange(range.minimum, range.maximum, range.step);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setPosition(start);
    return slider;
}

QFont boldFont(QFont font) {
    font.setBold(true);
    return font;
}

// Flat light background for the pointer displays' frames.
QFrame* makeLedPanel(QWidget* parent, const char* name, int left, int top) {
    // A sunken 2-pixel panel with a black filled background. The 116x40 frame leaves a 2-pixel
    // border around the 112x36 LedDisplay placed inside it.
    auto* panel = place(new QFrame(parent), name, left, top, 116, 40);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::black);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

} // namespace

void TfrmMain::CreateControls() {
    // The waveform strip above the designed client area: the window grows by its height and
    // every control keeps its place in the client area.
    auto* clientFrame = new QWidget(this);
    // The code uses clientFrame->layout() after CreateWaveformStrip, so that call must give
    // clientFrame a layout. The strip is added to that layout first and the fixed-size client area
    // after it.
    clientFrame->setObjectName(QStringLiteral("clientFrame"));
    CreateWaveformStrip(clientFrame);
    client = new ClientArea(clientFrame);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    clientFrame->layout()->addWidget(client);
    setCentralWidget(clientFrame);
    // The window font is set before the columns are built, because they derive their bold and
    // small fonts from font().
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // The playlist is made first so that it heads the tab order and has the focus at start.
    CreateLeftColumn();
    // The right column copies btnSavePitch's font, so the middle column must be created first.
    CreateMiddleColumn();
    CreateRightColumn();
    CreateStatusBar();
    // Runs last, once every widget in the chain exists.
    SetTabOrder();
}

void TfrmMain::CreateLeftColumn() {
    // Its 296-pixel height from top 181 ends at 477, where the status bar begins.
    lbPlayList = place(new PlaylistView(client), "lbPlayList", 3, 181, 279, 296);
    lbPlayList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbPlayList->setContextMenuPolicy(Qt::CustomContextMenu);
    {
        QPalette palette = lbPlayList->palette();
        // The playlist is painted with the palette's tooltip background colour.
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        lbPlayList->setPalette(palette);
    }

    lbPresets = place(new QListWidget(client), "lbPresets", 3, 5, 281, 144);
    lbPresets->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont presetFont(QStringLiteral("Courier"));
    presetFont.setStyleHint(QFont::TypeWriter);
    presetFont.setPixelSize(15);
    lbPresets->setFont(presetFont);
    {
        QPalette palette = lbPresets->palette();
        palette.setColor(QPalette::Base, Qt::white);
        lbPresets->setPalette(palette);
    }
    // Thirty placeholder rows, "Preset 1" to "Preset 30".
    for (int i = 1; i <= 30; ++i)
        lbPresets->addItem(QStringLiteral("Preset %1").arg(i));

    edtSearchAudio = place(new QLineEdit(client), "edtSearchAudio", 3, 153, 235, 22);
    edtSearchAudio->setPlaceholderText(QStringLiteral("Search Audio"));
    edtSearchAudio->setFocusPolicy(Qt::ClickFocus);
    QFont searchFont(QStringLiteral("Tahoma"));
    searchFont.setPixelSize(12);
    searchFont.setItalic(true); // the placeholder is italic; typed text is not
    edtSearchAudio->setFont(searchFont);
    // edtSearchAudio is the lambda's context, so the connection ends with the widget. The italic
    // state follows emptiness on every edit, and the text starts empty, which is why the font
    // above starts italic.
    connect(edtSearchAudio, &QLineEdit::textChanged, edtSearchAudio, [edit = edtSearchAudio] {
        QFont font = edit->font();
        font.setItalic(edit->text().isEmpty());
        edit->setFont(font);
    });
    {
        QPalette palette = edtSearchAudio->palette();
        palette.setColor(QPalette::Base, QColor(240, 240, 240));
        edtSearchAudio->setPalette(palette);
    }

    btnClearFilter = makeButton(client, "btnClearFilter", QStringLiteral("Reset"), 244, 152, 40, 24,
                                QStringLiteral("Reset Search Filter"));
    btnClearFilter->setFocusPolicy(Qt::ClickFocus);
}

void TfrmMain::CreateMiddleColumn() {
    // Five rectangles handed to the client area, one per slider row. The cue band is 612 pixels
    // wide, so it reaches into the right column to cover the longer cue slider.
    client->addBand(QRect(287, 160, 352, 56)); // volume
    client->addBand(QRect(287, 224, 352, 56)); // pitch and cents
    client->addBand(QRect(287, 288, 352, 56)); // tempo
    client->addBand(QRect(287, 364, 612, 36)); // cue
    client->addBand(QRect(287, 425, 352, 38)); // pan

    btnDefaultSettings =
        place(new WrapButton(QStringLiteral("Set Default Volume   Pitch       Tempo Equalizer   "),
                             client),
              "btnDefaultSettings", 290, 4, 75, 79);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPixelSize(10); // "Set Default" fits on one line of the 75-pixel button
    btnDefaultSettings->setFont(courier);
    btnDefaultSettings->setToolTip(QStringLiteral("Reset - Volume, Pitch, Tempo, Equalizer"));

    panelLEDStart = makeLedPanel(client, "panelLEDStart", 375, 5);
    // The display sits 2 pixels inside its panel, matching the panel's line width.
    ledPositionStart = place(new LedDisplay(panelLEDStart), "ledPositionStart", 2, 2, 112, 36);
    panelLEDend = makeLedPanel(client, "panelLEDend", 517, 4);
    ledPositionEnd = place(new LedDisplay(panelLEDend), "ledPositionEnd", 2, 2, 112, 36);

    const QFont bold = boldFont(font());
    btnStartPosition =
        makeButton(client, "btnStartPosition", QStringLiteral("Set Start"), 370, 53, 75, 30);
    btnStartMin = makeButton(client, "btnStartMin", QStringLiteral("-"), 451, 53, 20, 30);
    btnStartPlus = makeButton(client, "btnStartPlus", QStringLiteral("+"), 477, 53, 20, 30);
    btnEndPosition =
        makeButton(client, "btnEndPosition", QStringLiteral("Set End"), 511, 53, 75, 30);
    btnEndMin = makeButton(client, "btnEndMin", QStringLiteral("-"), 591, 53, 20, 30);
    btnEndPlus = makeButton(client, "btnEndPlus", QStringLiteral("+"), 617, 53, 20, 30);
    // Only the four one-character nudge buttons use the bold font.
    for (QPushButton* nudge : {btnStartMin, btnStartPlus, btnEndMin, btnEndPlus})
        nudge->setFont(bold);

    btnClearPreset =
        makeButton(client, "btnClearPreset", QStringLiteral("Clear Preset"), 290, 89, 75, 30,
                   QStringLiteral("Clear Current Preset (Start, End, Name Preset)"));
    btnStorePreset =
        makeButton(client, "btnStorePreset", QStringLiteral("Save Preset"), 370, 89, 267, 30);

    lblPresetName = makeLabel(client, "lblPresetName", QStringLiteral("Preset name:"), 289, 129);
    edtPresetName = place(new QLineEdit(client), "edtPresetName", 370, 127, 241, 22);
    edtPresetName->setPlaceholderText(QStringLiteral("Enter Preset name"));
    edtPresetName->setToolTip(
        QStringLiteral("Preset Name:  <Press <ENTER> or OK button to change"));
    edtPresetName->setFocusPolicy(Qt::ClickFocus);
    btnChangePreset = makeButton(client, "btnChangePreset", QStringLiteral("ok"), 614, 127, 23, 22,
                                 QStringLiteral("Change Preset name"));
    btnChangePreset->setFont(bold);

    lblVolume = makeLabel(client, "lblVolume", QStringLiteral("Volume"), 292, 182);
    tbVolume = makeSlider(client, "tbVolume", practice::kVolumeRange, practice::kVolumeDefault,
                          QRect(334, 164, 282, 49));
    tbVolume->setSnapToSteps(true);

    lblPitch = makeLabel(client, "lblPitch", QStringLiteral("Pitch"), 292, 240);
    tbPitch = makeSlider(client, "tbPitch", practice::kPitchRange, 0, QRect(336, 228, 148, 49));
    tbPitch->setSnapToSteps(true);
    tbPitch->setShowPositionWhileDragging(true);
    tbPitch->setToolTip(QStringLiteral("Pitch in Steps"));
    lblCents = makeLabel(client, "lblCents", QStringLiteral("Cents"), 600, 228);
    // The cents slider spans 477 to 625, which overlaps the pitch slider's right end at 484 and
    // covers the Cents label at 600.
    tbCents = makeSlider(client, "tbCents", practice::kCentsRange, 0, QRect(477, 228, 148, 49));
    tbCents->setShowPositionWhileDragging(true);
    tbCents->setToolTip(QStringLiteral("Pitch in Cents "));
    // lblCents was created before tbCents, so the slider stacks above it. raise() brings the label
    // back to the top.
    lblCents->raise();
    btnSavePitch = makeButton(client, "btnSavePitch", QStringLiteral("save"), 290, 261, 32, 14,
                              QStringLiteral("Save Pitch and Cents to current Audio File"));
    QFont small = font();
    // The 7-point font fits the 14-pixel-high save buttons. btnSaveEQ later reuses it.
    small.setPointSize(7);
    btnSavePitch->setFont(small);

    lblSpeed = makeLabel(client, "lblSpeed", QStringLiteral("Tempo"), 292, 310);
    tbTempo = makeSlider(client, "tbTempo", practice::kTempoRange, 0, QRect(341, 292, 282, 49));
    tbTempo->setShowPositionWhileDragging(true);
    tbTempo->setToolTip(QStringLiteral("Tempo Percentage"));

    lblSetPosition = makeLabel(client, "lblSetPosition", QStringLiteral("Cue"), 292, 375);
    hspositionScratch = place(new CueSlider(client), "hspositionScratch", 345, 369, 548, 26);
    // The cue slider works in its own 0–200 range, not the session's value ranges used by
    // makeSlider.
    hspositionScratch->setRange(0, 200);
    hspositionScratch->setToolTip(QStringLiteral("left, right arrow key -3 sec + 3 sec"));

    lblMix = makeLabel(client, "lblMix", QStringLiteral("Pan"), 292, 437);
    lblMixLeft = makeLabel(client, "lblMixLeft", QStringLiteral("L"), 331, 437);
    lblMixRight = makeLabel(client, "lblMixRight", QStringLiteral("R"), 626, 437);
    tbMix = makeSlider(client, "tbMix", practice::kPanRange, 0, QRect(341, 429, 282, 30));
    // The pan slider alone has no tick marks and keeps only the steps it snaps to.
    tbMix->setTickPosition(QSlider::NoTicks);
    tbMix->setSnapToSteps(true);
}

void TfrmMain::CreateRightColumn() {
    panelBanner = place(new QFrame(client), "panelBanner", 643, 3, 261, 147);
    panelBanner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The picture fills the raised frame 2 pixels in on each side.
    picBanner = place(new QLabel(panelBanner), "picBanner", 2, 2, 257, 143);
    picBanner->setPixmap(MakeBannerPicture(picBanner->size()));
    // The black paint surface is created after the picture, so it lies on top of it while shown.
    paintFrame = place(new QWidget(panelBanner), "paintFrame", 5, 4, 251, 139);
    {
        QPalette palette = paintFrame->palette();
        palette.setColor(QPalette::Window, Qt::black);
        paintFrame->setPalette(palette);
        paintFrame->setAutoFillBackground(true);
    }
    paintFrame->hide(); // until the spectrum preference shows it

    chkPresetEnable = new QCheckBox(QStringLiteral("Enable Preset"), client);
    chkPresetEnable->setObjectName(QStringLiteral("chkPresetEnable"));
    chkPresetEnable->move(696, 136);
    chkPresetEnable->setToolTip(QStringLiteral("if checked, play from start to end Pointer"));
    chkPresetEnable->hide();

    ledPosition = place(new LedDisplay(client), "ledPosition", 686, 162, 180, 55);
    ledPosition->setDigitColor(kLedRed);

    chkEQ = new QCheckBox(client);
    chkEQ->setObjectName(QStringLiteral("chkEQ"));
    chkEQ->move(kEqBoxPlace);
    // The box has no caption, so its size is just the indicator's size hint.
    chkEQ->resize(chkEQ->sizeHint());
    chkEQ->setToolTip(QStringLiteral("Enable / Disable Equalizer"));
    // A click gives the box the focus, but no key toggles it: the space bar stays the transport's.
    chkEQ->setFocusPolicy(Qt::ClickFocus);
    // The lambda answers true for key presses and releases, which takes them away from the check
    // box.
    chkEQ->installEventFilter(new EventHook(chkEQ, [](QObject*, QEvent* event) {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }));

    constexpr std::array<int, 8> kBandLefts = {676, 705, 733, 762, 791, 820, 849, 878};
    // Pointers to the eight member pointers let the loop fill vsEQB0 to vsEQB7 in band order.
    EqSlider** bands[8] = {&vsEQB0, &vsEQB1, &vsEQB2, &vsEQB3, &vsEQB4, &vsEQB5, &vsEQB6, &vsEQB7};
    for (int band = 0; band < 8; ++band) {
        auto* slider = new EqSlider(client);
        slider->setObjectName(QStringLiteral("vsEQB%1").arg(band));
        // Each band ends where the next begins (the last at the client area's right edge), so
        // that no band covers its neighbour's edge.
        const int next = band + 1 < 8 ? kBandLefts[band + 1] : kClientWidth;
        slider->setGeometry(kBandLefts[band], 226, std::min(30, next - kBandLefts[band]), 117);
        // Twenty positions, 0 to 19, with a tick on each and the thumb starting at 10.
        slider->setRange(0, 19);
        slider->setValue(10);
        slider->setTickPosition(QSlider::TicksBothSides);
        slider->setTickInterval(1);
        *bands[band] = slider;
    }

    btnSaveEQ = makeButton(client, "btnSaveEQ", QStringLiteral("save"), 643, 326, 33, 14,
                           QStringLiteral("Save EQ Settings to current Audio File"));
    btnSaveEQ->setFont(btnSavePitch->font());

    btnRewind = makeButton(client, "btnRewind", QStringLiteral("Rewind"), 649, 428, 82, 34,
                           QStringLiteral("Rewind and Play Audio <ENTER KEY>"));
    btnPlay =
        makeButton(client, "btnPlay", QLatin1String(practice::kPlayCaption), 734, 428, 82, 34);
    btnRepeat = makeButton(client, "btnRepeat", QStringLiteral(" Loop"), 819, 428, 82, 34);
    // The three transport buttons share one dark style, show their checked state as pressed, and
    // take focus only from a click.
    for (QPushButton* button : {btnRewind, btnPlay, btnRepeat}) {
        button->setCheckable(true);
        button->setFocusPolicy(Qt::ClickFocus);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background-color: rgb(72, 72, 72);"
            " border: 2px outset rgb(110, 110, 110); font: bold 8pt \"Courier New\"; }"
            "QPushButton:checked, QPushButton:pressed { background-color: rgb(40, 40, 40);"
            " border-style: inset; }"));
    }
    // Rewind starts checked.
    btnRewind->setChecked(true);
}

void TfrmMain::CreateStatusBar() {
    // Five panels whose widths add up to 838 pixels. The last one is centred.
    sb = new StatusBar({{285, Qt::AlignLeft},
                        {121, Qt::AlignLeft},
                        {121, Qt::AlignLeft},
                        {121, Qt::AlignLeft},
                        {190, Qt::AlignHCenter}},
                       client);
    sb->setObjectName(QStringLiteral("sb"));
    // The bar's 19-pixel strip starts at 477, under the playlist, and spans the whole client
    // width.
    sb->setGeometry(0, 477, kClientWidth, 19);
    sb->setPanelText(kPanelFiles, QStringLiteral("Nr. Audio Files: 0"));
    sb->setPanelText(kPanelTransport, QLatin1String(practice::kPlayFromStartText));
}

void TfrmMain::SetTabOrder() {
    // Each widget follows the one before it. The search field, the name field, the EQ box and the
    // transport buttons take focus only by click, so Tab never stops on them.
    QWidget* const chain[] = {lbPlayList,
                              lbPresets,
                              btnDefaultSettings,
                              btnStartPosition,
                              btnStartMin,
                              btnStartPlus,
                              btnEndPosition,
                              btnEndMin,
                              btnEndPlus,
                              btnClearPreset,
                              btnStorePreset,
                              btnChangePreset,
                              tbVolume,
                              btnSavePitch,
                              tbPitch,
                              tbCents,
                              tbTempo,
                              hspositionScratch,
                              tbMix,
                              btnSaveEQ};
    // Starting at 1 pairs every widget with its predecessor: twenty entries give nineteen links.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TfrmMain::CreateMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    // File holds Preferences, a separator and Exit. CreateExport later inserts its command
    // relative to these.
    mnuPreferences = mnuFile->addAction(QStringLiteral("Preferences"));
    mnuPreferences->setObjectName(QStringLiteral("mnuPreferences"));
    connect(mnuPreferences, &QAction::triggered, this, &TfrmMain::mnuPreferencesClick);
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("Exit Program"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit, &QAction::triggered, this, &TfrmMain::mnuExitClick);

    CreateHelpMenu();

    // The current playlist is shown as a command-less item on the menu bar itself.
    mnuCurrentPlaylist = menuBar()->addAction(QLatin1String("Current Playlist: "));
    mnuCurrentPlaylist->setObjectName(QStringLiteral("mnuCurrentPlaylist"));
}

void TfrmMain::CreateTimers() {
    TimerPosition = new QTimer(this);
    TimerPosition->setObjectName(QStringLiteral("TimerPosition"));
    // Set to half a second but not started here.
    TimerPosition->setInterval(500);

    TimerRender = new QTimer(this);
    TimerRender->setObjectName(QStringLiteral("TimerRender"));
    TimerRender->setInterval(33);
    // Starts at once and runs about thirty times a second for the window's lifetime.
    TimerRender->start();

    TimerNotification = new QTimer(this);
    TimerNotification->setObjectName(QStringLiteral("TimerNotification"));
    TimerNotification->setInterval(2000);
    // Single-shot: each start fires TimerNotificationTimer once, two seconds later.
    TimerNotification->setSingleShot(true);
    connect(TimerNotification, &QTimer::timeout, this, &TfrmMain::TimerNotificationTimer);
}

std::array<EqSlider*, 8> TfrmMain::eqSliders() const {
    // The same band order as CreateRightColumn, so index b is band b.
    return {vsEQB0, vsEQB1, vsEQB2, vsEQB3, vsEQB4, vsEQB5, vsEQB6, vsEQB7};
}

} // namespace brivano::app
