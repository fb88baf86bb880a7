// An event filter that hands the filtered events to a function, so that the window can watch
// events of its controls (or of the whole application) without subclassing them. The hook is a
// QObject child of whoever owns it; Qt forgets a filter when it is destroyed.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace brivano::app {

class EventHook : public QObject {
public:
    // `handler` returns true to stop the event there.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    EventHook(QObject* owner, Handler handler) : QObject(owner), m_handler(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override { return m_handler(watched, event); }

private:
    Handler m_handler;
};

} // namespace brivano::app
