/*
 * Builds the fixed-size About dialog: a painted header band, the product name, a separator, two
 * link labels and an OK button. The link labels take no clicks of their own. The dialog filters
 * their events, and eventFilter turns a release over a link into Label6MouseUp or Label7MouseUp,
 * which open the address through the Desktop passed in. showModal centres the dialog and shows it
 * without waiting. showEvent then calls FormShow, which needs btnOK from CreateControls, so the
 * controls must exist before the first show.
 */
#include "app/AboutForm.h"

#include "app/Desktop.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

namespace brivano::app {

namespace {

// Client size of the dialog in pixels; the header band spans the full width and the top
// kHeaderHeight pixels.
constexpr int kClientWidth = 478;
constexpr int kClientHeight = 302;
constexpr int kHeaderHeight = 80;
constexpr char kProductName[] = "Brivano";

// The header band: a painted gradient in place of a picture, so that no image file is needed.
QWidget* makeHeaderBand(QWidget* parent) {
    // Parented to the dialog, so Qt deletes it with the dialog; no pointer to it is kept.
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("imgHeader"));
    band->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    // Diagonal gradient from the top-left to the bottom-right corner of the band.
    QLinearGradient gradient(0, 0, kClientWidth, kHeaderHeight);
    gradient.setColorAt(0.0, QColor(18, 32, 64));
    gradient.setColorAt(0.6, QColor(36, 84, 140));
    gradient.setColorAt(1.0, QColor(88, 150, 200));
    QPalette palette = band->palette();
    palette.setBrush(QPalette::Window, QBrush(gradient));
    band->setPalette(palette);
    // Without auto-fill the Window brush set above would never be painted.
    band->setAutoFillBackground(true);
    return band;
}

QLabel* makeText(QWidget* parent, const QString& text, QPoint at, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so an address shown in a link label is never read as markup.
    label->setTextFormat(Qt::PlainText);
    // Sizes the label to its text before placing it; a caller that changes the font afterwards
    // must size it again.
    label->adjustSize();
    label->move(at);
    return label;
}

} // namespace

TfrmAbout::TfrmAbout(Desktop& desktop, QWidget* parent, AboutLinks links)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_desktop(desktop), m_links(std::move(links)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Brivano"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
}

void TfrmAbout::CreateControls() {
    makeHeaderBand(this);

    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPixelSize(16);
    lblProductName =
        makeText(this, QString::fromLatin1(kProductName), QPoint(168, 96), "lblProductName");
    lblProductName->setFont(nameFont);
    // Sized again because the 16-pixel font was set after makeText had sized the label for the
    // dialog font.
    lblProductName->adjustSize();

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Spans x 8 to 470 of the 478-pixel width, 3 pixels high, just below the product name.
    separator->setGeometry(8, 146, 462, 3);

    lblWebsiteCaption =
        makeText(this, QStringLiteral("web-site:"), QPoint(96, 167), "lblWebsiteCaption");
    // The link text is the address itself, so m_links must be set before this runs; the
    // initializer list does that before CreateControls is called.
    Label6 = makeLink(m_links.website, QPoint(174, 167), "Label6");
    lblSupportCaption =
        makeText(this, QStringLiteral("support:"), QPoint(96, 188), "lblSupportCaption");
    Label7 = makeLink(m_links.supportEmail, QPoint(174, 188), "Label7");

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(185, 258, 100, 30);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
}

QLabel* TfrmAbout::makeLink(const QString& text, QPoint at, const char* name) {
    QLabel* link = makeText(this, text, at, name);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(text);
    // The filter is the dialog itself, so the label's mouse events reach TfrmAbout::eventFilter
    // first.
    link->installEventFilter(this);
    return link;
}

void TfrmAbout::showModal() {
    // Unlike exec(), show() returns at once; the modality only blocks input to other windows.
    setWindowModality(Qt::ApplicationModal);
    // The client area is placed, not the frame, whose size is only known once shown.
    QRect client(QPoint(), size());
    // Centres on a visible owner's frame, else on the screen's available area, else keeps the
    // top-left at (0,0). Example: size 478x302 and an owner centre of (640,400) give a top-left of
    // (402,250).
    if (const QWidget* owner = parentWidget(); owner && owner->isVisible())
        client.moveCenter(owner->frameGeometry().center());
    else if (const QScreen* screen = this->screen())
        client.moveCenter(screen->availableGeometry().center());
    setGeometry(client);
    show();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // leave the focus where the user had it.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label6 || watched == Label7)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a release over the link counts, so a press that wanders off can be taken back.
        if (static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
            if (watched == Label6)
                Label6MouseUp();
            else
                Label7MouseUp();
        }
        // Every release on a link is consumed, even one outside the label, so QLabel never handles
        // it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::FormShow() {
    btnOK->setFocus();
}

void TfrmAbout::btnOKClick() {
    accept();
}

void TfrmAbout::OpenURL(const QString& address) {
    // The result of openUrl is not checked, so a failed open shows nothing.
    m_desktop.openUrl(QUrl(address));
}

void TfrmAbout::openWebsite() {
    OpenURL(m_links.website);
}

QUrl TfrmAbout::supportMailUrl() const {
    // The two strings fill %1 and %2, which gives "mailto:<support
    // address>?subject=Brivano&body=".
    return QUrl(QStringLiteral("mailto:%1?subject=%2&body=")
                    .arg(m_links.supportEmail, QString::fromLatin1(kProductName)));
}

void TfrmAbout::Label6MouseUp() {
    openWebsite();
}

void TfrmAbout::Label7MouseUp() {
    m_desktop.openUrl(supportMailUrl());
}

} // namespace brivano::app
