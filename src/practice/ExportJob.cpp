/*
 * Runs one render on a worker thread and relays it to the GUI thread by polling. start() resets
 * the shared atomics, launches the worker and starts a 50 ms timer. The worker stores progress
 * fractions, then the outcome, then a release store of m_done. poll() emits each changed fraction
 * and, once m_done is seen, joins the worker and emits finished(). cancel() and the destructor
 * only raise m_cancel, which renderFile is given.
 */
#include "practice/ExportJob.h"

#include "render/Renderer.h"

namespace brivano::practice {

namespace {

// Often enough for a smooth progress bar, seldom enough to cost nothing.
constexpr int kPollMs = 50;

} // namespace

ExportJob::ExportJob(QObject* parent) : QObject(parent) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ExportJob::poll);
}

ExportJob::~ExportJob() {
    m_cancel.store(true);
    // Whatever the worker reported is dropped with this object.
    if (m_worker.joinable())
        m_worker.join();
}

bool ExportJob::start(const render::RenderOptions& options) {
    if (running())
        return false;
    m_cancel.store(false);
    m_done.store(false);
    // -1 means nothing has been reported yet; poll() skips negative values, so no fraction left
    // from a previous run is sent.
    m_progress.store(-1.0);
    m_progressSent = -1.0;
    m_worker = std::thread([this, options] {
        const auto progress = [this](double fraction) { m_progress.store(fraction); };
        const render::RenderResult result = render::renderFile(options, progress, &m_cancel);
        ExportOutcome outcome;
        outcome.path = QString::fromStdString(options.output);
        if (result.ok)
            outcome.kind = ExportOutcome::Kind::Written;
        else if (result.cancelled)
            outcome.kind = ExportOutcome::Kind::Cancelled;
        else
            outcome.error = QString::fromStdString(result.error);
        m_outcome = outcome;
        m_done.store(true, std::memory_order_release);
    });
    m_poll.start();
    return true;
}

void ExportJob::cancel() {
    m_cancel.store(true);
}

void ExportJob::poll() {
    const double fraction = m_progress.load();
    if (fraction != m_progressSent && fraction >= 0.0) {
        m_progressSent = fraction;
        emit progressed(fraction);
    }
    if (!m_done.load(std::memory_order_acquire))
        return;
    m_poll.stop();
    // The worker is joined before the signal, so running() is already false when a handler of
    // finished() calls start() again.
    if (m_worker.joinable())
        m_worker.join();
    emit finished(m_outcome);
}

} // namespace brivano::practice
