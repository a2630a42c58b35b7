// The worker pool: every index once, nested and concurrent calls, failures handed back.
#include "SimdUtil.h"
#include "common/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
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
