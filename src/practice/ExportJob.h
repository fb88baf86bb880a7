// An export's render, made on a worker thread of its own so that the window and playback go on
// meanwhile. The render has engines of its own on null outputs; it shares nothing with the
// player's engine. Its file appears whole when it is done, or not at all.
//
// GUI thread only: every call, and every signal comes on it.
#pragma once

#include "render/RenderOptions.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace brivano::practice {

struct ExportOutcome {
    enum class Kind { Written, Cancelled, Failed };
    Kind kind = Kind::Failed;
    QString path;  // the target
    QString error; // Failed: the reason
};

class ExportJob : public QObject {
    Q_OBJECT
public:
    explicit ExportJob(QObject* parent = nullptr);
    // Cancels a running render and waits for it to end (it leaves no file).
    ~ExportJob() override;

    // Starts rendering; false when a render is already running.
    bool start(const render::RenderOptions& options);
    bool running() const { return m_worker.joinable(); }
    // Ends the running render soon; finished() then tells Cancelled.
    void cancel();

signals:
    // The fraction done, from time to time while rendering.
    void progressed(double fraction);
    // Once per start(), after the worker has ended.
    void finished(const brivano::practice::ExportOutcome& outcome);

private:
    // GUI thread, on the timer: passes on the progress, and the outcome once the worker is done.
    void poll();

    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    // The worker reports through these rather than by posting to the GUI thread's event loop: a
    // plain hand-over that ThreadSanitizer can follow (Qt's own atomics are outside its view).
    std::atomic<double> m_progress{-1.0};
    std::atomic<bool> m_done{false};
    ExportOutcome m_outcome; // written by the worker before m_done, read after it
    double m_progressSent = -1.0;
    QTimer m_poll;
};

} // namespace brivano::practice
