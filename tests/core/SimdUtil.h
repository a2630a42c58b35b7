// Runs a check once per vector level the processor has (the scalar path first), and with the
// worker pool limited to one thread or left at the machine's cores.
#pragma once
#include "common/Cpu.h"
#include "common/Parallel.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaria::test {

template <typename F>
void AtEverySimdLevel(F check)
{
    static const char* names[] = {"scalar", "sse4.1", "avx2", "avx512bw"};
    for (int level = 0; level <= static_cast<int>(DetectedSimd()); ++level) {
        SetSimdCeiling(static_cast<TSimdLevel>(level));
        SCOPED_TRACE(std::string("vector level ") + names[level]);
        check();
    }
    SetSimdCeiling(TSimdLevel::Avx512);
}

template <typename F>
void WithOneAndAllThreads(F check)
{
    for (int threads : {1, 0}) {
        SetWorkerLimit(threads);
        SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
        check();
    }
    SetWorkerLimit(0);
}

} // namespace tessaria::test
