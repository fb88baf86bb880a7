#include "audio/FfmpegDecoder.h"

#include "audio/InputBounds.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace brivano::audio::ffmpeg {

namespace {

using Clock = FfmpegInput::Clock;

// A decode that delivers no frame for this long is given up: the file is damaged or hostile.
// Reading a local file never legitimately stalls this long.
constexpr auto kStallBudget = std::chrono::seconds(3);
// Consecutive decode errors after which the rest of the stream is given up.
constexpr int kMaxConsecutiveErrors = 2000;
// Source samples decoded before a seek target so that a lossy codec's overlap and bit reservoir
// are rebuilt: MP3 reaches back at most about nine frames (9 x 1152), Vorbis and AAC one long
// block; Opus asks for its own pre-roll on top.
constexpr std::int64_t kLossyPreroll = 16384;
// Source samples the resampler runs before a seek target, well beyond its filter's reach.
constexpr std::int64_t kResamplerSettle = 1024;

// Demuxers whose header gives the exact length of what the decoder delivers.
bool headerLengthIsExact(const AVFormatContext& format) {
    const AVInputFormat* input = format.iformat;
    return av_match_list(input->name, "wav,flac,mov", ',') > 0;
}

} // namespace

std::unique_ptr<FfmpegDecoder> FfmpegDecoder::open(std::shared_ptr<const InputFile> file,
                                                   std::string* error, Options options) {
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder());
    decoder->m_file = std::move(file);
    decoder->m_stop = options.stop;
    if (!decoder->openStream(error) || !decoder->decodeFirstAudio(error))
        return nullptr;
    if (options.measureLength) {
        decoder->m_lengthJobDone.store(false, std::memory_order_relaxed);
        decoder->m_lengthJob =
            std::jthread([self = decoder.get(), job = decoder->lengthJob()](std::stop_token stop) {
                self->measureLengthInBackground(job, stop);
            });
    }
    return decoder;
}

FfmpegDecoder::~FfmpegDecoder() {
    if (m_lengthJob.joinable()) {
        m_lengthJob.request_stop();
        m_lengthJob.join();
    }
}

std::string FfmpegDecoder::containerName() const {
    return m_input ? m_input->format()->iformat->name : std::string();
}

std::string FfmpegDecoder::description() const {
    if (!m_codec || !m_stream)
        return {};
    return std::string(m_codec->codec ? m_codec->codec->name : "?") + " in " + containerName() +
           ", " + std::to_string(m_stream->codecpar->sample_rate) + " Hz, " +
           std::to_string(m_stream->codecpar->ch_layout.nb_channels) + " channels";
}

bool FfmpegDecoder::openStream(std::string* error) {
    m_codec.reset();
    m_stream = nullptr;
    m_input = FfmpegInput::open(m_file, error, m_stop);
    if (!m_input)
        return false;
    AVFormatContext* format = m_input->format();
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        if (error)
            *error = index == AVERROR_DECODER_NOT_FOUND ? "no decoder for this kind of audio"
                                                        : "the file holds no audio";
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    m_stream = format->streams[index];
    if (const auto refused = RefuseSourceFormat(m_stream->codecpar->sample_rate,
                                                m_stream->codecpar->ch_layout.nb_channels)) {
        if (error)
            *error = "not audio the player can play: " + *refused;
        return false;
    }

    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        if (error)
            *error = "out of memory";
        return false;
    }
    int result = avcodec_parameters_to_context(context.get(), m_stream->codecpar);
    // The decoder needs the packets' time base to keep timestamps right when it trims samples.
    context->pkt_timebase = m_stream->time_base;
    if (result >= 0)
        result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
        if (error)
            *error = "cannot start the audio decoder (" + errorText(result) + ")";
        return false;
    }
    m_codec = std::move(context);
    if (!m_packet)
        m_packet = makePacket();
    if (!m_frame)
        m_frame = makeFrame();
    m_isOgg = std::strcmp(format->iformat->name, "ogg") == 0;
    m_packetWaiting = false;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    m_lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    return true;
}

bool FfmpegDecoder::decodeFirstAudio(std::string* error) {
    resetPosition(0, 0, 0);
    if (!decodeMore()) {
        if (error)
            *error = "the file holds no decodable audio";
        return false;
    }

    // The length until a scan (or the header) gives the exact value.
    const AVRational sourceBase{1, m_sourceRate};
    std::int64_t sourceLength = 0;
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0) {
        const std::int64_t start =
            m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
        sourceLength =
            av_rescale_q(m_stream->duration + start - m_originPts, m_stream->time_base, sourceBase);
    } else if (m_input->format()->duration != AV_NOPTS_VALUE) {
        sourceLength = av_rescale_q(m_input->format()->duration, AV_TIME_BASE_Q, sourceBase);
    }
    if (const auto refused = RefuseSourceLength(sourceLength, m_sourceRate)) {
        if (error)
            *error = "not audio the player can play: " + *refused;
        return false;
    }
    m_length.store(std::max<std::int64_t>(sourceToOutput(sourceLength), 0));
    m_lengthExact.store(headerLengthIsExact(*m_input->format()) && sourceLength > 0);
    return true;
}

void FfmpegDecoder::resetPosition(std::int64_t feedFrom, std::int64_t outputStart,
                                  std::int64_t target) {
    if (m_resampler.configured())
        m_resampler.reset(nullptr);
    m_buffer.clear();
    m_bufferPos = 0;
    m_nextSource = feedFrom;
    m_feedFrom = feedFrom;
    m_nextOutput = outputStart;
    m_dropUntil = target;
    m_needSync = true;
    m_demuxEnded = false;
    m_ended = false;
}

bool FfmpegDecoder::rewind() {
    // Opening afresh repeats exactly what the first decode saw, encoder-delay trimming included.
    std::string ignored;
    if (!openStream(&ignored))
        return false;
    m_rewound = true;
    m_seekIndex.reset();
    m_packetWaiting = false;
    return true;
}

bool FfmpegDecoder::demuxSeek(std::int64_t sourceSample) {
    const std::int64_t timestamp =
        m_originPts + av_rescale_q(sourceSample, AVRational{1, m_sourceRate}, m_stream->time_base);
    AVFormatContext* format = m_input->format();
    m_seekIndex.reset();
    if (m_packetWaiting) {
        av_packet_unref(m_packet.get());
        m_packetWaiting = false;
    }
    int result = -1;
    if (auto index = packetIndex()) {
        if (const PacketIndex::Entry* entry = index->atOrBefore(timestamp)) {
            result = av_seek_frame(format, m_stream->index, entry->position, AVSEEK_FLAG_BYTE);
            if (result >= 0)
                m_seekIndex = std::move(index);
        }
    }
    if (result < 0)
        result = avformat_seek_file(format, m_stream->index, INT64_MIN, timestamp, timestamp, 0);
    if (result < 0)
        result = av_seek_frame(format, m_stream->index, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    m_rewound = false;
    return !m_isOgg || avoidOggLastPage();
}

bool FfmpegDecoder::avoidOggLastPage() {
    if (!m_oggTail)
        m_oggTail = findOggTail(*m_file);
    if (!*m_oggTail)
        return true;
    AVFormatContext* format = m_input->format();
    while (av_read_frame(format, m_packet.get()) >= 0) {
        if (m_packet->stream_index != m_stream->index) {
            av_packet_unref(m_packet.get());
            continue;
        }
        if (m_packet->pos < (*m_oggTail)->lastPage) {
            m_packetWaiting = true; // a good landing: decode from this packet
            return true;
        }
        av_packet_unref(m_packet.get());
        break;
    }
    // On the last page (or at the end): start one page earlier, unless that is where the audio
    // starts, which a decode from the start handles.
    const std::int64_t previous = (*m_oggTail)->previousPage;
    if (previous <= m_firstPacketPos ||
        av_seek_frame(format, m_stream->index, previous, AVSEEK_FLAG_BYTE) < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    return true;
}

bool FfmpegDecoder::seek(std::int64_t frame) {
    if (frame < 0 || !m_codec || !m_input)
        return false;
    if (m_lengthExact.load() && frame >= m_length.load()) {
        resetPosition(frame, frame, frame);
        m_ended = true;
        return true;
    }
    std::int64_t feedFrom = frame;
    std::int64_t outputStart = frame;
    if (m_sourceRate != kOutputRate) {
        const std::int64_t divisor = std::gcd(m_sourceRate, kOutputRate);
        const std::int64_t sourceStep = m_sourceRate / divisor;
        const std::int64_t outputStep = kOutputRate / divisor;
        const std::int64_t sourceTarget = av_rescale(frame, m_sourceRate, kOutputRate);
        const std::int64_t steps =
            std::max<std::int64_t>(sourceTarget - kResamplerSettle, 0) / sourceStep;
        feedFrom = steps * sourceStep;
        outputStart = steps * outputStep;
    }
    const std::int64_t seekTo = feedFrom - prerollSamples();
    // A damaged file must not keep a seek busy either.
    m_input->setDeadline(Clock::now() + kStallBudget);
    const bool sought = seekTo > 0 && demuxSeek(seekTo);
    m_input->clearDeadline();
    if (!sought && !rewind())
        return false;
    resetPosition(feedFrom, outputStart, frame);
    return true;
}

std::int64_t FfmpegDecoder::read(float* interleaved, std::int64_t frames) {
    if (!interleaved || frames <= 0 || !m_codec)
        return 0;
    std::int64_t done = 0;
    while (done < frames) {
        if (bufferedFrames() == 0) {
            m_buffer.clear();
            m_bufferPos = 0;
            if (!decodeMore())
                break;
        }
        const std::int64_t count =
            std::min<std::int64_t>(static_cast<std::int64_t>(bufferedFrames()), frames - done);
        std::memcpy(interleaved + done * 2, m_buffer.data() + m_bufferPos * 2,
                    static_cast<std::size_t>(count) * 2 * sizeof(float));
        m_bufferPos += static_cast<std::size_t>(count);
        done += count;
    }
    return done;
}

bool FfmpegDecoder::decodeMore() {
    m_input->setDeadline(Clock::now() + kStallBudget);
    int consecutiveErrors = 0;
    while (bufferedFrames() == 0 && !m_ended) {
        int result = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (result == 0) {
            consecutiveErrors = 0;
            m_input->setDeadline(Clock::now() + kStallBudget);
            handleFrame(*m_frame);
            av_frame_unref(m_frame.get());
            continue;
        }
        if (result == AVERROR_EOF) {
            finish();
            continue;
        }
        if (result != AVERROR(EAGAIN)) {
            // A damaged packet: the decoder dropped it; go on with the next one.
            if (++consecutiveErrors > kMaxConsecutiveErrors)
                finish();
            continue;
        }
        if (m_demuxEnded) {
            finish(); // the decoder wants input after the final flush: nothing more can come
            continue;
        }
        result = 0;
        if (!m_packetWaiting)
            result = av_read_frame(m_input->format(), m_packet.get());
        m_packetWaiting = false;
        if (result < 0) {
            // End of file, a read error, or the stall budget ran out: flush what the codec holds.
            m_demuxEnded = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream->index) {
            if (m_firstPacketPos < 0)
                m_firstPacketPos = m_packet->pos;
            if (m_seekIndex)
                m_seekIndex->restore(*m_packet);
            result = avcodec_send_packet(m_codec.get(), m_packet.get());
            if (result < 0 && result != AVERROR(EAGAIN) &&
                ++consecutiveErrors > kMaxConsecutiveErrors)
                finish();
        }
        av_packet_unref(m_packet.get());
    }
    m_input->clearDeadline();
    return bufferedFrames() > 0;
}

void FfmpegDecoder::handleFrame(AVFrame& frame) {
    // A frame unlike its stream's header is held to the same bounds: it is skipped like a damaged
    // one.
    if (frame.nb_samples <= 0 || RefuseSourceFormat(frame.sample_rate, frame.ch_layout.nb_channels))
        return;
    if (!m_resampler.matches(frame)) {
        if (m_resampler.configured()) {
            // The stream changed its format midway: pass on what the old set-up still holds.
            const std::size_t first = m_buffer.size();
            appendOutput(first, m_resampler.drain(m_buffer));
        }
        if (!m_resampler.configure(frame, nullptr))
            return;
        if (m_sourceRate != 0 && m_sourceRate != frame.sample_rate) {
            m_nextSource = av_rescale(m_nextSource, frame.sample_rate, m_sourceRate);
            m_feedFrom = m_nextSource;
        }
        m_sourceRate = frame.sample_rate;
    }
    m_frameSamples = std::max(m_frameSamples, frame.nb_samples);

    if (m_needSync) {
        m_needSync = false;
        std::int64_t position = m_feedFrom;
        if (!m_haveOrigin) {
            // The first frame of all defines the timeline's start.
            m_haveOrigin = true;
            const std::int64_t pts =
                frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
            m_originPts = pts != AV_NOPTS_VALUE ? pts : 0;
            position = 0;
        } else if (m_rewound) {
            position = 0;
        } else if (const auto stamped = timelinePosition(frame)) {
            position = *stamped;
        }
        m_rewound = false;
        m_nextSource = position;
        if (position > m_feedFrom) {
            // Landed after the planned start (a coarse seek): begin the resampler here.
            m_feedFrom = position;
            m_nextOutput = sourceToOutput(position);
        }
    }

    const std::int64_t start = m_nextSource;
    m_nextSource += frame.nb_samples;
    if (m_nextSource <= m_feedFrom)
        return;
    const int offset = static_cast<int>(std::max<std::int64_t>(m_feedFrom - start, 0));
    const std::size_t first = m_buffer.size();
    appendOutput(first, m_resampler.convert(frame, offset, m_buffer));
}

void FfmpegDecoder::appendOutput(std::size_t firstNewSample, int count) {
    if (count <= 0)
        return;
    const std::int64_t begin = m_nextOutput;
    m_nextOutput += count;
    std::int64_t keepEnd = count;
    if (m_lengthExact.load(std::memory_order_relaxed)) {
        keepEnd =
            std::clamp<std::int64_t>(m_length.load(std::memory_order_relaxed) - begin, 0, count);
        if (m_nextOutput >= m_length.load(std::memory_order_relaxed))
            m_ended = true;
    }
    const std::int64_t drop = std::clamp<std::int64_t>(m_dropUntil - begin, 0, keepEnd);
    const auto chunk = m_buffer.begin() + static_cast<std::ptrdiff_t>(firstNewSample);
    m_buffer.erase(chunk + keepEnd * 2, m_buffer.end());
    m_buffer.erase(chunk, chunk + drop * 2);
}

void FfmpegDecoder::finish() {
    if (m_ended)
        return;
    const std::size_t first = m_buffer.size();
    appendOutput(first, m_resampler.drain(m_buffer));
    m_ended = true;
    // The audio ended before the length we believed (a truncated or damaged file): what was
    // decoded is the length. Only where we know our position, i.e. audio came since the seek.
    if (!m_needSync && m_nextOutput < m_length.load())
        m_length.store(m_nextOutput);
}

std::optional<std::int64_t> FfmpegDecoder::timelinePosition(const AVFrame& frame) const {
    const std::int64_t pts = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return std::nullopt;
    const AVRational base = m_stream->time_base;
    std::int64_t position = av_rescale_q(pts - m_originPts, base, AVRational{1, m_sourceRate});
    // Timestamps coarser than a sample (ASF counts milliseconds) are put on the codec's frame
    // grid, which a decode from the start always follows.
    if (static_cast<std::int64_t>(base.num) * m_sourceRate > base.den && m_frameSamples > 1) {
        const std::int64_t grid = m_frameSamples;
        const std::int64_t shifted = position + grid / 2;
        position = (shifted / grid - (shifted % grid < 0 ? 1 : 0)) * grid;
    }
    return position;
}

std::int64_t FfmpegDecoder::sourceToOutput(std::int64_t sourceSample) const {
    return sourceToOutput(sourceSample, m_sourceRate);
}

std::int64_t FfmpegDecoder::sourceToOutput(std::int64_t sourceSample, int sourceRate) {
    if (sourceRate <= 0 || sourceRate == kOutputRate)
        return sourceSample;
    return av_rescale_rnd(sourceSample, kOutputRate, sourceRate, AV_ROUND_NEAR_INF);
}

std::int64_t FfmpegDecoder::prerollSamples() const {
    if (m_lossless)
        return 0;
    return kLossyPreroll + std::max(m_stream->codecpar->seek_preroll, 0);
}

} // namespace brivano::audio::ffmpeg
