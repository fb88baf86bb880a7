// Lock-free rings between exactly one producer thread and one consumer thread.
//
// FrameRing carries interleaved stereo float frames from a stream's decoder worker (producer) to
// the output callback (consumer). SpscQueue carries small records the same way. Neither ever
// allocates after construction, blocks or takes a lock, so the consumer side is safe in the output
// callback.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brivano::audio {

// Fixed-capacity queue of trivially copyable records.
template <typename T> class SpscQueue {
public:
    // `capacity` is rounded up to a power of two so that indices wrap with a mask.
    explicit SpscQueue(std::size_t capacity)
        : m_items(roundUp(capacity)), m_mask(m_items.size() - 1) {}

    std::size_t capacity() const { return m_items.size(); }

    // Producer only.
    bool push(const T& item) {
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        if (w - m_read.load(std::memory_order_acquire) >= m_items.size())
            return false;
        m_items[w & m_mask] = item;
        m_write.store(w + 1, std::memory_order_release);
        return true;
    }
    // Producer only: room for at least `n` more records.
    bool hasRoom(std::size_t n) const {
        return m_items.size() - (m_write.load(std::memory_order_relaxed) -
                                 m_read.load(std::memory_order_acquire)) >=
               n;
    }

    // Consumer only.
    bool pop(T& item) {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed);
        if (r == m_write.load(std::memory_order_acquire))
            return false;
        item = m_items[r & m_mask];
        m_read.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    static std::size_t roundUp(std::size_t n) {
        std::size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    std::vector<T> m_items;
    std::size_t m_mask;
    alignas(64) std::atomic<std::uint64_t> m_write{0}; // written only by the producer
    alignas(64) std::atomic<std::uint64_t> m_read{0};  // written only by the consumer
};

// Ring of interleaved frames of `channels` floats.
class FrameRing {
public:
    FrameRing(std::size_t capacityFrames, int channels)
        : m_channels(channels), m_capacity(roundUp(capacityFrames)),
          m_samples(m_capacity * static_cast<std::size_t>(channels)) {}

    std::size_t capacity() const { return m_capacity; }

    // Either side; exact for the caller's own side, a lower bound for the other.
    std::size_t readable() const {
        return static_cast<std::size_t>(m_write.load(std::memory_order_acquire) -
                                        m_read.load(std::memory_order_acquire));
    }
    std::size_t writable() const { return m_capacity - readable(); }

    // Producer only: copies up to `frames` frames in, returns how many fitted.
    std::size_t write(const float* frames, std::size_t count) {
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        const std::uint64_t r = m_read.load(std::memory_order_acquire);
        count = std::min<std::size_t>(count, m_capacity - static_cast<std::size_t>(w - r));
        copyIn(frames, count, w);
        m_write.store(w + count, std::memory_order_release);
        return count;
    }

    // Consumer only: copies up to `count` frames out (or drops them when `out` is null).
    std::size_t read(float* out, std::size_t count) {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed);
        const std::uint64_t w = m_write.load(std::memory_order_acquire);
        count = std::min<std::size_t>(count, static_cast<std::size_t>(w - r));
        if (out)
            copyOut(out, count, r);
        m_read.store(r + count, std::memory_order_release);
        return count;
    }

private:
    static std::size_t roundUp(std::size_t n) {
        std::size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    // Both copies go in at most two pieces around the wrap; `at` is an absolute frame index.
    void copyIn(const float* in, std::size_t count, std::uint64_t at) {
        const std::size_t start = static_cast<std::size_t>(at & (m_capacity - 1));
        const std::size_t first = std::min(count, m_capacity - start);
        const std::size_t ch = static_cast<std::size_t>(m_channels);
        if (first > 0)
            std::memcpy(&m_samples[start * ch], in, first * ch * sizeof(float));
        if (count > first)
            std::memcpy(m_samples.data(), in + first * ch, (count - first) * ch * sizeof(float));
    }
    void copyOut(float* out, std::size_t count, std::uint64_t at) const {
        const std::size_t start = static_cast<std::size_t>(at & (m_capacity - 1));
        const std::size_t first = std::min(count, m_capacity - start);
        const std::size_t ch = static_cast<std::size_t>(m_channels);
        if (first > 0)
            std::memcpy(out, &m_samples[start * ch], first * ch * sizeof(float));
        if (count > first)
            std::memcpy(out + first * ch, m_samples.data(), (count - first) * ch * sizeof(float));
    }

    int m_channels;
    std::size_t m_capacity;
    std::vector<float> m_samples;
    alignas(64) std::atomic<std::uint64_t> m_write{0}; // written only by the producer
    alignas(64) std::atomic<std::uint64_t> m_read{0};  // written only by the consumer
};

// Hands a value from one writer thread to one reader thread without either waiting: the writer
// fills a back slot and publishes it; the reader takes the newest published slot.
template <typename T> class TripleBuffer {
public:
    // Writer only.
    T& back() { return m_slots[m_back]; }
    void publish() {
        const int old = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel);
        m_back = old & kIndex;
    }

    // Reader only: true when a newer value was taken into current().
    bool update() {
        if (!(m_middle.load(std::memory_order_acquire) & kFresh))
            return false;
        const int old = m_middle.exchange(m_front, std::memory_order_acq_rel);
        m_front = old & kIndex;
        return true;
    }
    const T& current() const { return m_slots[m_front]; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    T m_slots[3]{};
    int m_back = 0;               // writer's slot
    std::atomic<int> m_middle{1}; // last published slot, with kFresh while unread
    int m_front = 2;              // reader's slot
};

} // namespace brivano::audio
