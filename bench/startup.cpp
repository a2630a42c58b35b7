// Start to visible window: Tessaria (quitting at its first paint) beside a bare Qt window built
// and measured the same way, both on the offscreen platform, each run start to finish.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

bool Run(const char* program)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TESSARIA_STARTUP_PROBE", "1", 1);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartToVisibleWindow(benchmark::State& state)
{
    for (auto _ : state)
        if (!Run(TESSARIA_APP_EXE))
            state.SkipWithError("tessaria did not start");
}
BENCHMARK(BM_StartToVisibleWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BareQtWindow(benchmark::State& state)
{
    for (auto _ : state)
        if (!Run(BARE_WINDOW_EXE))
            state.SkipWithError("the bare window did not start");
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
