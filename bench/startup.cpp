// Start to visible window: Tessaria beside a bare Qt window built and measured the same way,
// both on the offscreen platform. Each is started with the moment it was started in
// TESSARIA_STARTUP_PROBE; at its first paint it prints the time since then and quits.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

extern char** environ;

namespace {

// Starts `program` and returns the milliseconds it took to its first paint, or a negative value.
double TimeToFirstPaint(const char* program)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    setenv("TESSARIA_STARTUP_PROBE", std::to_string(double(now.tv_sec) * 1e9 + double(now.tv_nsec)).c_str(), 1);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    const bool started = posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    double ms = -1;
    const size_t at = text.find("first paint ");
    if (at != std::string::npos)
        ms = std::atof(text.c_str() + at + 12);
    return ms;
}

void Race(benchmark::State& state, const char* program)
{
    double total = 0;
    for (auto _ : state) {
        const double ms = TimeToFirstPaint(program);
        if (ms < 0) {
            state.SkipWithError("the program did not start or did not paint");
            return;
        }
        total += ms;
    }
    state.counters["to first paint ms"] = total / double(state.iterations());
}

void BM_StartToVisibleWindow(benchmark::State& state) { Race(state, TESSARIA_APP_EXE); }
BENCHMARK(BM_StartToVisibleWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BareQtWindow(benchmark::State& state) { Race(state, BARE_WINDOW_EXE); }
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
