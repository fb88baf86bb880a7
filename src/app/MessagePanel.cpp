#include "app/MessagePanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace brivano::app {

namespace {

const QColor kSkyBlue(166, 202, 240);

// The one pending auto-hide timer and the panel it hides. Both are guarded pointers: the timer is
// a child of the panel, so closing the window takes both away.
QPointer<QTimer> g_pendingTimer;
QPointer<QTextEdit> g_panelToHide;

// Keeps the panel at the bottom right corner of its parent whenever the parent changes size.
class CornerAnchor : public QObject {
public:
    explicit CornerAnchor(QTextEdit* panel) : QObject(panel), m_panel(panel) {
        panel->parentWidget()->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_panel->parentWidget() && event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    void place() {
        const QWidget* area = m_panel->parentWidget();
        m_panel->setGeometry(area->width() - kMsgBoxWidth,
                             area->height() - kMsgBoxHeight - kMsgBoxBottomGap, kMsgBoxWidth,
                             kMsgBoxHeight);
    }

    QTextEdit* m_panel;
};

void onTimerFired(QTimer* fired) {
    if (g_panelToHide)
        g_panelToHide->hide();
    QCoreApplication::processEvents();
    // A notice shown while events ran has its own timer by now; only the fired one goes.
    fired->stop();
    if (g_pendingTimer == fired)
        g_pendingTimer = nullptr;
    fired->deleteLater(); // it is still inside its own signal
}

void cancelPendingTimer() {
    if (!g_pendingTimer)
        return;
    g_pendingTimer->stop();
    g_pendingTimer->disconnect();
    g_pendingTimer->deleteLater();
    g_pendingTimer = nullptr;
}

} // namespace

QTextEdit* CreateMsgBox(QWidget* clientArea) {
    auto* panel = new QTextEdit(clientArea);
    panel->setObjectName(QStringLiteral("msgbox"));
    panel->setReadOnly(true);
    panel->setAcceptRichText(false);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    font.setBold(true);
    panel->setFont(font);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Base, kSkyBlue);
    palette.setColor(QPalette::Text, Qt::black);
    panel->setPalette(palette);
    panel->hide();
    new CornerAnchor(panel);
    return panel;
}

void ShowMsgBox(QTextEdit* panel, const QString& text, int durationMs) {
    cancelPendingTimer();

    QString shown = text;
    shown.replace(QLatin1String("<br>"), QLatin1String("\n"));
    shown.replace(QLatin1String("<BR>"), QLatin1String("\n"));
    panel->setPlainText(shown);

    if (durationMs != 0) {
        g_panelToHide = panel;
        auto* timer = new QTimer(panel);
        timer->setSingleShot(true);
        timer->setInterval(durationMs);
        QObject::connect(timer, &QTimer::timeout, timer, [timer] { onTimerFired(timer); });
        timer->start();
        g_pendingTimer = timer;
    }

    panel->show();
    panel->raise();
    // Pending events run once; this also lays out the panel's text area, which a freshly shown
    // panel lacks. Then it is painted now, so that a notice is on screen while the caller goes on
    // with slow work.
    QCoreApplication::processEvents();
    panel->repaint();
}

void HideMsgBox(QTextEdit* panel) {
    panel->hide();
}

QTimer* PendingMsgBoxTimer() {
    return g_pendingTimer;
}

} // namespace brivano::app
