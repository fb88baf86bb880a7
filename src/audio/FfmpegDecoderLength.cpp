// The length measurement of FfmpegDecoder: a background thread, its results, and waiting for it.
#include "audio/FfmpegDecoder.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace brivano::audio::ffmpeg {

namespace {

// Nice value of the background length measurement.
constexpr int kBackgroundNice = 10;

} // namespace

FfmpegDecoder::LengthJob FfmpegDecoder::lengthJob() const {
    LengthJob job;
    job.headerIsExact = lengthIsExact();
    job.headerLength = lengthFrames();
    job.needsIndex = PacketIndex::neededFor(*m_input->format());
    job.streamIndex = m_stream->index;
    job.originPts = m_originPts;
    job.timeBase = m_stream->time_base;
    job.sourceRate = m_sourceRate;
    return job;
}

void FfmpegDecoder::measureLengthInBackground(const LengthJob& job, std::stop_token stop) {
    // Below normal priority: this thread must never take time from playback.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    std::shared_ptr<const PacketIndex> index;
    if (job.needsIndex)
        index = PacketIndex::build(m_file, job.streamIndex, stop);

    Options options;
    options.measureLength = false;
    options.stop = stop;
    auto tail = open(m_file, nullptr, options);
    std::optional<std::int64_t> end;
    if (tail && !stop.stop_requested()) {
        // Start a little before the end: at the last indexed packet, else by the header.
        std::int64_t from = job.headerLength;
        if (index && index->last()) {
            const std::int64_t lastSample = av_rescale_q(
                index->last()->pts - job.originPts, job.timeBase, AVRational{1, job.sourceRate});
            from = sourceToOutput(lastSample, job.sourceRate);
            tail->setPacketIndex(index);
        }
        from = std::max<std::int64_t>(from - kOutputRate, 0);
        end = tail->measureEnd(from);
        // A header that promises more than the file holds leaves nothing to decode there:
        // count from the start.
        if (!end && from > 0 && !stop.stop_requested())
            end = tail->measureEnd(0);
    }
    if (index && !stop.stop_requested())
        setPacketIndex(std::move(index));
    if (end && !stop.stop_requested()) {
        // A header's length is checked too: a truncated file holds less than it says. MP4 states
        // the length without the encoder's padding, which the codec still decodes.
        setExactLength(job.headerIsExact ? std::min(*end, job.headerLength) : *end);
    }
    finishLengthJob();
}

void FfmpegDecoder::finishLengthJob() {
    {
        std::lock_guard lock(m_lengthMutex);
        m_lengthJobDone.store(true, std::memory_order_release);
    }
    m_lengthChanged.notify_all();
}

std::int64_t FfmpegDecoder::waitForExactLength() {
    std::unique_lock lock(m_lengthMutex);
    m_lengthChanged.wait(lock, [this] { return m_lengthJobDone.load(std::memory_order_acquire); });
    return lengthFrames();
}

void FfmpegDecoder::setPacketIndex(std::shared_ptr<const PacketIndex> index) {
    std::lock_guard lock(m_lengthMutex);
    m_index = std::move(index);
}

std::shared_ptr<const PacketIndex> FfmpegDecoder::packetIndex() const {
    std::lock_guard lock(m_lengthMutex);
    return m_index;
}

std::optional<std::int64_t> FfmpegDecoder::measureEnd(std::int64_t fromFrame) {
    if (!seek(fromFrame))
        return std::nullopt;
    bool decodedAny = false;
    while (decodeMore()) {
        decodedAny = true;
        m_buffer.clear();
        m_bufferPos = 0;
    }
    if (!decodedAny && m_needSync)
        return std::nullopt;
    return m_nextOutput;
}

std::int64_t FfmpegDecoder::lengthFrames() const {
    return m_length.load(std::memory_order_acquire);
}

bool FfmpegDecoder::lengthIsExact() const {
    return m_lengthExact.load(std::memory_order_acquire);
}

void FfmpegDecoder::setExactLength(std::int64_t frames) {
    m_length.store(std::max<std::int64_t>(frames, 0), std::memory_order_release);
    m_lengthExact.store(true, std::memory_order_release);
}

} // namespace brivano::audio::ffmpeg
