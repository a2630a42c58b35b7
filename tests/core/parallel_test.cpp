// The worker pool: every index once, nested and concurrent calls, failures handed back.
#include "SimdUtil.h"
#include "common/Pages.h"
#include "common/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tessaria;

namespace {
// Runs ParallelFor over `count` and checks that every index was visited exactly once.
void ExpectEachOnce(int count, int grain)
{
    std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
    ParallelFor(count, grain, [&](int begin, int end) {
        ASSERT_LE(0, begin);
        ASSERT_LE(begin, end);
        ASSERT_LE(end, count);
        for (int i = begin; i < end; ++i)
            ++hits[static_cast<size_t>(i)];
    });
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "index " << i << " of " << count;
}
} // namespace

TEST(Parallel, EveryIndexExactlyOnce)
{
    tessaria::test::WithOneAndAllThreads([] {
        for (int count : {0, 1, 2, 7, 64, 1000, 4097})
            for (int grain : {1, 3, 100, 5000})
                ExpectEachOnce(count, grain);
    });
}

TEST(Parallel, NestedCallsRunInlineAndCoverEverything)
{
    std::atomic<int> total{0};
    ParallelFor(8, 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            ParallelFor(100, 1, [&](int b, int e) { total += e - b; });
    });
    EXPECT_EQ(total.load(), 800);
}

TEST(Parallel, AFailureReachesTheCallerAndThePoolGoesOn)
{
    EXPECT_THROW(ParallelFor(64, 1,
                             [](int, int end) {
                                 if (end == 64) // the last chunk, however the work was split
                                     throw std::runtime_error("chunk failed");
                             }),
                 std::runtime_error);
    ExpectEachOnce(1000, 1);
}

TEST(Parallel, CallersOnSeveralThreadsAllFinish)
{
    std::vector<std::thread> callers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                std::atomic<int> sum{0};
                ParallelFor(257, 1, [&](int begin, int end) { sum += end - begin; });
                if (sum == 257)
                    ++good;
            }
        });
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(good.load(), 200);
}

// Pages made ahead on the other core never change what is in the buffer, whether written before,
// while or after they are made; and nothing is started for a small buffer or without a spare core.
TEST(PagesAhead, TheBuffersContentsAreKept)
{
    SetWorkerLimit(2);
    const size_t bytes = (size_t(9) << 20) + 4093; // an odd length, not whole pages
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    auto value = [](size_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); };
    // The first half written before, the rest while the pages are made.
    for (size_t i = 0; i < bytes / 2; ++i)
        buffer[i] = value(i);
    {
        const TPagesAhead ahead(buffer.get() + 1, bytes - 1, 0);
        for (size_t i = bytes / 2; i < bytes; ++i)
            buffer[i] = value(i);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < bytes; ++i)
        wrong += buffer[i] != value(i);
    EXPECT_EQ(wrong, 0u);
    // A stop before the pages are all made: the destructor waits, and the contents stay.
    {
        const TPagesAhead ahead(buffer.get(), bytes, 0);
    }
    wrong = 0;
    for (size_t i = 0; i < bytes; ++i)
        wrong += buffer[i] != value(i);
    EXPECT_EQ(wrong, 0u);
    // Under the size floor, and on one worker: nothing to do, nothing changes.
    {
        const TPagesAhead ahead(buffer.get(), bytes, bytes + 1);
        SetWorkerLimit(1);
        const TPagesAhead single(buffer.get(), bytes, 0);
    }
    SetWorkerLimit(0);
    EXPECT_EQ(buffer[bytes - 1], value(bytes - 1));
}
