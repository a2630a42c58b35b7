/*
 * Runs a converter program as a child process, sending the metafile to its standard input and
 * collecting the SVG from standard output and error text from standard error. One poll loop serves
 * all three pipes, so neither process waits forever on a pipe the other is not emptying. The loop
 * normally ends when both outputs are closed; passing the deadline or a size cap ends it early and
 * gets the child killed. The child is then reaped, and its exit status decides between returning
 * the SVG and throwing.
 */
#include "codecs/MetafileProcess.h"

#include "common/Error.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

extern char** environ;

namespace tessaria {

namespace {

constexpr size_t kMaxSvgBytes = size_t(256) << 20;
constexpr const char* kOwnPrefix = "tessaria-metafile: ";

// Owns both descriptors, fd[0] for reading and fd[1] for writing. -1 marks a closed end, so
// CloseEnd can be repeated and the destructor closes just what is left, also when an Error is
// thrown.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void CloseEnd(int i)
    {
        if (fd[i] >= 0)
            close(fd[i]);
        fd[i] = -1;
    }
};

// A write to a pipe whose reader has gone fails with EPIPE instead of killing the program with
// SIGPIPE: the signal is blocked for this thread meanwhile and a pending one taken back.
ssize_t WriteWithoutSigpipe(int fd, const void* p, size_t n)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const ssize_t w = write(fd, p, n);
    const int saved = errno;
    if (w < 0 && errno == EPIPE) {
        const timespec zero{0, 0};
        // The zero timeout makes this return at once. It has to come before the old mask is
        // restored, or the pending SIGPIPE would be delivered then.
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return w;
}

} // namespace

std::string ConvertMetafileInHelper(const std::string& helperPath, std::span<const uint8_t> data, TPictureFormat format,
                                    int timeoutMilliseconds)
{
    if (access(helperPath.c_str(), X_OK) != 0)
        throw Error("the metafile converter " + helperPath + " is missing");
    Pipe in, out, err;
    // With O_CLOEXEC the child keeps just the copies made by dup2. If it inherited the write end
    // of its own input, it would never see end of file there.
    if (pipe2(in.fd, O_CLOEXEC) != 0 || pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
        throw Error("the metafile converter could not be started");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    const char* kind = format == TPictureFormat::Wmf ? "wmf" : "emf";
    char* argv[] = {const_cast<char*>(helperPath.c_str()), const_cast<char*>(kind), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw Error("the metafile converter could not be started");
    // The child's ends are closed here too: while this process held a write end of an output pipe,
    // reading it would never report end of file.
    in.CloseEnd(0);
    out.CloseEnd(1);
    err.CloseEnd(1);
    // POLLOUT promises some room, not room for all the remaining bytes; a blocking write could
    // stall here while the helper waits for its output to be read.
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

    // Feed the file and gather both outputs until the helper closes them, within the time.
    std::string svg, messages;
    size_t written = 0;
    bool tooMuch = false, late = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    if (data.empty())
        in.CloseEnd(1);
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        // Closed pipes are left out of the array, so positions shift: with standard output closed
        // and the other two open, errAt is 0 and inAt is 1.
        const int outAt = out.fd[0] >= 0 ? n : -1;
        if (out.fd[0] >= 0)
            fds[n++] = {out.fd[0], POLLIN, 0};
        const int errAt = err.fd[0] >= 0 ? n : -1;
        if (err.fd[0] >= 0)
            fds[n++] = {err.fd[0], POLLIN, 0};
        const int inAt = in.fd[1] >= 0 ? n : -1;
        if (in.fd[1] >= 0)
            fds[n++] = {in.fd[1], POLLOUT, 0};
        // Recomputed on each pass, so a helper that trickles output cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        char buf[65536];
        auto drain = [&](int at, Pipe& p, std::string& into, size_t cap) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and the end
            // is closed, which lets the loop finish.
            if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            const ssize_t got = read(p.fd[0], buf, sizeof buf);
            if (got <= 0) {
                p.CloseEnd(0);
                return;
            }
            if (into.size() + size_t(got) > cap) {
                tooMuch = true;
                p.CloseEnd(0);
                return;
            }
            into.append(buf, size_t(got));
        };
        drain(outAt, out, svg, kMaxSvgBytes);
        drain(errAt, err, messages, 4096);
        if (tooMuch)
            break;
        if (inAt >= 0 && (fds[inAt].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = WriteWithoutSigpipe(in.fd[1], data.data() + written, data.size() - written);
            if (w > 0)
                written += size_t(w);
            // After EAGAIN or EINTR the same bytes are offered again on a later pass.
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                in.CloseEnd(1); // the helper stopped reading
            if (written == data.size())
                in.CloseEnd(1);
        }
    }
    in.CloseEnd(1);
    if (late || tooMuch)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (late)
        throw Error("the metafile takes too long to convert");
    if (tooMuch)
        throw Error("the metafile makes a drawing too large to show");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return svg;
    // The helper's own reasons carry its name; anything else means it broke down.
    if (WIFEXITED(status) && messages.rfind(kOwnPrefix, 0) == 0) {
        std::string why = messages.substr(std::strlen(kOwnPrefix));
        // Keeps the first line: "tessaria-metafile: bad header\nmore" gives "bad header". Without
        // a newline, find returns npos and the whole text stays.
        why = why.substr(0, why.find('\n'));
        if (!why.empty())
            throw Error(why);
    }
    throw Error("the metafile converter stopped on this file (the file is damaged)");
}

} // namespace tessaria
