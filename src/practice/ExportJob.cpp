#include "practice/ExportJob.h"

#include "render/Renderer.h"

#include <QMetaObject>

namespace brivano::practice {

ExportJob::ExportJob(QObject* parent) : QObject(parent) {}

ExportJob::~ExportJob() {
    m_cancel.store(true);
    // Whatever the worker posted back is dropped with this object.
    if (m_worker.joinable())
        m_worker.join();
}

bool ExportJob::start(const render::RenderOptions& options) {
    if (running())
        return false;
    m_cancel.store(false);
    m_worker = std::thread([this, options] {
        const auto progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                this, [this, fraction] { emit progressed(fraction); }, Qt::QueuedConnection);
        };
        const render::RenderResult result = render::renderFile(options, progress, &m_cancel);
        ExportOutcome outcome;
        outcome.path = QString::fromStdString(options.output);
        if (result.ok)
            outcome.kind = ExportOutcome::Kind::Written;
        else if (result.cancelled)
            outcome.kind = ExportOutcome::Kind::Cancelled;
        else
            outcome.error = QString::fromStdString(result.error);
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void ExportJob::cancel() {
    m_cancel.store(true);
}

void ExportJob::finish(const ExportOutcome& outcome) {
    // The worker posted this as its last act.
    if (m_worker.joinable())
        m_worker.join();
    emit finished(outcome);
}

} // namespace brivano::practice
