/*
 * Puts a thread under real-time FIFO scheduling, first by asking the kernel directly and, when
 * that is refused, by asking RealtimeKit over the system D-Bus for the same thread.
 * RequestRealtimeOrSayOnce wraps that attempt and prints one warning per process on the first
 * failure. ThreadsNamed finds thread ids by name under /proc, so that threads this program did not
 * create can be handed in.
 */
#include "audio/RealtimeScheduling.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>

namespace brivano::audio {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
// A service that does not answer within this time is taken as absent.
constexpr int kCallTimeoutMs = 1000;
// RealtimeKit grants real-time only to processes that limit their real-time run time, so that a
// thread that spins cannot freeze the machine; 200 ms is its own ceiling. The sound thread waits
// for the device every few milliseconds and never comes near it.
constexpr rlim_t kRealtimeRunLimitUs = 200'000;

bool ScheduleDirectly(pid_t threadId, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // SCHED_RESET_ON_FORK keeps children of this thread from inheriting real-time scheduling.
    return sched_setscheduler(threadId, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

QDBusMessage Call(const QString& method, const QList<QVariant>& arguments,
                  const QString& interface = kService) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::systemBus().call(message, QDBus::Block, kCallTimeoutMs);
}

int MaxPriorityOfService() {
    const QDBusMessage reply =
        Call(QStringLiteral("Get"), {kService, QStringLiteral("MaxRealtimePriority")},
             QStringLiteral("org.freedesktop.DBus.Properties"));
    // A missing or failed property read falls back to kRealtimePriority as if the service allowed
    // it; the caller's clamp bounds whatever comes back.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return kRealtimePriority;
    return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toInt();
}

} // namespace

bool MakeThreadRealtime(pid_t threadId, std::string* why) {
    if (ScheduleDirectly(threadId, kRealtimePriority))
        return true;

    rlimit limit{};
    // Lowers both the soft and hard RLIMIT_RTTIME to 200 ms only when the hard limit is unlimited
    // or higher; a failing setrlimit is ignored and the request goes on.
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRealtimeRunLimitUs)) {
        limit.rlim_cur = limit.rlim_max = kRealtimeRunLimitUs;
        setrlimit(RLIMIT_RTTIME, &limit);
    }
    if (!QDBusConnection::systemBus().isConnected()) {
        if (why)
            *why = "there is no system bus to ask RealtimeKit";
        return false;
    }
    // Asks at the service's ceiling, bounded to 1..kRealtimePriority; e.g. a reported ceiling of 0
    // still asks for priority 1.
    const int priority = std::clamp(MaxPriorityOfService(), 1, kRealtimePriority);
    const QDBusMessage reply = Call(QStringLiteral("MakeThreadRealtime"),
                                    {QVariant::fromValue(static_cast<quint64>(threadId)),
                                     QVariant::fromValue(static_cast<quint32>(priority))});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (why)
        *why = "RealtimeKit refused: " + reply.errorMessage().toStdString();
    return false;
}

void RequestRealtimeOrSayOnce(pid_t threadId) {
    static std::atomic<bool> said{false};
    std::string why;
    // exchange(true) lets only the first failing caller, on any thread, print; later failures stay
    // silent, and a success never sets the flag.
    if (MakeThreadRealtime(threadId, &why) || said.exchange(true))
        return;
    std::fprintf(stderr,
                 "brivano: playing without real-time scheduling (%s); sound may break up while "
                 "the machine is busy\n",
                 why.c_str());
}

std::vector<pid_t> ThreadsNamed(const std::string& name) {
    std::vector<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // Each task directory's comm file holds the thread's name with a trailing newline, which
        // trimmed() removes; an entry that cannot be read is skipped.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed().toStdString() == name)
            found.push_back(static_cast<pid_t>(task.toInt()));
    }
    return found;
}

} // namespace brivano::audio
