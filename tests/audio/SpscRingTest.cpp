// The lock-free hand-overs between the decoder worker, the GUI thread and the output callback.
#include "audio/SpscRing.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace brivano::audio {
namespace {

TEST(FrameRing, WrapsAroundWithoutLosingOrReorderingFrames) {
    FrameRing ring(8, 2); // tiny, so that almost every transfer wraps
    float next = 0.0f, expect = 0.0f;
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        // From 0 to 8 frames per write. The numbers are random but fixed by the seed, so a failure
        // repeats, and empty writes and reads are part of the mix.
        std::vector<float> in(2 * (rng() % 9));
        for (std::size_t i = 0; i < in.size(); i += 2) {
            in[i] = next;
            in[i + 1] = -next;
            next += 1.0f;
        }
        const std::size_t written = ring.write(in.data(), in.size() / 2);
        EXPECT_LE(written, 8u);
        // E.g. writing 6 frames with room for 4 rolls next back by 2, so those two values are sent
        // again in the next round.
        next -= static_cast<float>(in.size() / 2 - written); // frames that did not fit are retried
        std::vector<float> out(2 * (rng() % 9));
        const std::size_t got = ring.read(out.data(), out.size() / 2);
        for (std::size_t i = 0; i < got; ++i) {
            ASSERT_EQ(out[2 * i], expect) << round;
            ASSERT_EQ(out[2 * i + 1], -expect) << round;
            expect += 1.0f;
        }
        // Readable plus writable equals capacity after every round, so no slot is lost or counted
        // twice.
        EXPECT_EQ(ring.readable() + ring.writable(), ring.capacity());
    }
    // Guards against a ring that passes nothing on: over 2000 rounds more than 1000 frames must
    // get through.
    EXPECT_GT(expect, 1000.0f);
}

TEST(FrameRing, DroppingFramesSkipsExactlyThoseFrames) {
    FrameRing ring(16, 2);
    std::vector<float> in(20);
    for (int i = 0; i < 10; ++i)
        in[2 * i] = in[2 * i + 1] = static_cast<float>(i);
    ASSERT_EQ(ring.write(in.data(), 10), 10u);
    // A null destination drops frames without copying them. After 4 are dropped, the next frame
    // read is 4, and asking to drop 100 with 5 left drops 5.
    EXPECT_EQ(ring.read(nullptr, 4), 4u);
    float out[2];
    ASSERT_EQ(ring.read(out, 1), 1u);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(ring.read(nullptr, 100), 5u) << "no more than is there";
    EXPECT_EQ(ring.readable(), 0u);
}

TEST(FrameRing, OneProducerAndOneConsumerAtFullSpeedKeepOrder) {
    FrameRing ring(64, 2);
    constexpr int kFrames = 500000;
    std::thread producer([&] {
        std::mt19937 rng(1);
        std::vector<float> chunk(2 * 37);
        for (int sent = 0; sent < kFrames;) {
            const int n = std::min<int>(1 + static_cast<int>(rng() % 37), kFrames - sent);
            for (int i = 0; i < n; ++i)
                chunk[2 * i] = chunk[2 * i + 1] = static_cast<float>(sent + i);
            // sent grows only by what write accepted, so frames that did not fit are rebuilt and
            // sent again. Both channels carry the frame's number.
            sent += static_cast<int>(ring.write(chunk.data(), static_cast<std::size_t>(n)));
        }
    });
    std::mt19937 rng(2);
    std::vector<float> chunk(2 * 41);
    int received = 0;
    bool inOrder = true;
    // The consumer spins without sleeping. The result is gathered in inOrder and checked after
    // join, so the producer thread is joined even when the order breaks.
    while (received < kFrames) {
        const std::size_t got = ring.read(chunk.data(), 1 + rng() % 41);
        for (std::size_t i = 0; i < got; ++i) {
            inOrder = inOrder && chunk[2 * i] == static_cast<float>(received) &&
                      chunk[2 * i + 1] == static_cast<float>(received);
            ++received;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

TEST(SpscQueue, RecordsArriveInOrderAndAFullQueueRefuses) {
    SpscQueue<int> queue(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.push(i));
    // A queue built with 4 holds 4 records: the fifth push fails, and hasRoom(1) stays false until
    // a pop.
    EXPECT_FALSE(queue.push(99));
    EXPECT_FALSE(queue.hasRoom(1));
    int v = -1;
    ASSERT_TRUE(queue.pop(v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(queue.push(4));

    SpscQueue<int> shared(16);
    constexpr int kCount = 200000;
    std::thread producer([&] {
        // A failed push is retried in a busy loop. Exactly kCount arrivals in order then show that
        // no record was lost, doubled or reordered.
        for (int i = 0; i < kCount;) {
            if (shared.push(i))
                ++i;
        }
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        if (shared.pop(v)) {
            inOrder = inOrder && v == expected;
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

TEST(TripleBuffer, TheReaderSeesWholeValuesNeverOlderThanBefore) {
    struct Pair {
        long a = 0;
        long b = 0;
    };
    TripleBuffer<Pair> buffer;
    constexpr long kLast = 300000;
    std::thread writer([&] {
        for (long i = 1; i <= kLast; ++i) {
            // Each value's halves are a and -a, so a value mixed from two writes has b != -a.
            // Updates may skip values, but each must bring a newer a.
            buffer.back() = Pair{i, -i};
            buffer.publish();
        }
    });
    long seen = 0;
    bool whole = true, forward = true;
    while (seen < kLast) {
        if (buffer.update()) {
            const Pair p = buffer.current();
            whole = whole && p.b == -p.a;
            forward = forward && p.a > seen;
            seen = p.a;
        }
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(forward);
    // Checked after the writer has joined and the last value was taken.
    EXPECT_FALSE(buffer.update()) << "nothing new after the last value was taken";
}

} // namespace
} // namespace brivano::audio
