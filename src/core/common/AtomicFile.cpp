#include "common/AtomicFile.h"

#include "common/Error.h"
#include "common/Pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace tessaria {

namespace {
std::string SystemMessage() { return std::strerror(errno); }

// A random number for temporary names (not the document's seeded generator).
uint32_t Random32()
{
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) * 2654435761u};
    return counter.fetch_add(0x9E3779B9u) ^ static_cast<uint32_t>(time(nullptr));
}
} // namespace

std::string FileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The file a save really replaces: symbolic links are followed (a link stays a link and the
// file it points to takes the new bytes). A name that does not exist yet is taken as it is.
std::string ResolveTarget(const std::string& target)
{
    std::string path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0)
            throw Error("Cannot write the file " + target + ": " + SystemMessage(), TErrorSide::Writing);
        std::string next(buf.data(), static_cast<size_t>(n));
        if (next.empty() || next[0] != '/') {
            const auto slash = path.find_last_of('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    throw Error("Cannot write the file " + target + ": too many levels of symbolic links", TErrorSide::Writing);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::atomic<TCommitObserver> g_commitObserver{nullptr};

void Told(const char* step)
{
    if (const TCommitObserver o = g_commitObserver.load())
        o(step);
}

// ".tessaria-" and six letters or digits: what mkostemp and the naming step above make.
bool IsOurTemporaryName(const char* name)
{
    static const char prefix[] = ".tessaria-";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return false;
    const char* rest = name + sizeof prefix - 1;
    if (std::strlen(rest) != 6)
        return false;
    for (const char* c = rest; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return false;
    return true;
}

// The (device, inode) pairs among `files` that some process holds open, as far as /proc shows
// (the processes of this user, which are the only ones that could have made them).
std::set<std::pair<dev_t, ino_t>> HeldOpen(const std::set<std::pair<dev_t, ino_t>>& files)
{
    std::set<std::pair<dev_t, ino_t>> held;
    DIR* proc = opendir("/proc");
    if (!proc)
        return files; // cannot tell: take them all as held
    while (dirent* p = readdir(proc)) {
        if (p->d_name[0] < '1' || p->d_name[0] > '9')
            continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds)
            continue;
        while (dirent* f = readdir(fds)) {
            struct stat st {};
            if (f->d_name[0] == '.' || stat((fdDir + "/" + f->d_name).c_str(), &st) != 0)
                continue;
            if (files.count({st.st_dev, st.st_ino}))
                held.insert({st.st_dev, st.st_ino});
        }
        closedir(fds);
    }
    closedir(proc);
    return held;
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, int minAgeSeconds)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::pair<std::string, std::pair<dev_t, ino_t>>> stale;
    const time_t now = time(nullptr);
    while (dirent* e = readdir(dir)) {
        if (!IsOurTemporaryName(e->d_name) || stale.size() >= 1000)
            continue;
        struct stat st {};
        const std::string path = folder + "/" + e->d_name;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        // Written to within the minute: perhaps a save under way (one that is still held open
        // is kept whatever its age, below).
        if (now - st.st_mtime < minAgeSeconds)
            continue;
        stale.push_back({path, {st.st_dev, st.st_ino}});
    }
    closedir(dir);
    if (stale.empty())
        return 0;
    std::set<std::pair<dev_t, ino_t>> ids;
    for (const auto& s : stale)
        ids.insert(s.second);
    const std::set<std::pair<dev_t, ino_t>> held = HeldOpen(ids);
    int removed = 0;
    for (const auto& [path, id] : stale)
        if (!held.count(id) && unlink(path.c_str()) == 0)
            ++removed;
    return removed;
}

void SetCommitObserver(TCommitObserver observer) { g_commitObserver = observer; }

AtomicFileWriter::AtomicFileWriter(std::string target) : m_target(std::move(target))
{
    m_realTarget = ResolveTarget(m_target);
    struct stat st {};
    const bool exists = stat(m_realTarget.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw Error("Cannot write the file " + m_target + ": it is not a regular file", TErrorSide::Writing);
    // No write permission for anyone counts as read-only even for the superuser, as editors do.
    if (exists && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                   (access(m_realTarget.c_str(), W_OK) != 0 && errno == EACCES)))
        throw Error("Cannot write the file " + m_target + ": the file is read-only", TErrorSide::Writing);
    const std::string folder = FolderOf(m_realTarget);
    RemoveStaleTemporaries(folder);
    // An unnamed file first: an interrupted save leaves nothing behind. Where the file system
    // cannot make one, a short hidden name that does not grow with the target's name.
    // (Naming it later goes through /proc.)
    if (access("/proc/self/fd", X_OK) == 0)
        m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        std::string pattern = folder + "/.tessaria-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        m_fd = mkostemp(buf.data(), O_CLOEXEC);
        if (m_fd < 0)
            throw Error("Cannot write the file " + m_target + ": " + SystemMessage(), TErrorSide::Writing);
        m_tempPath = buf.data();
        // mkstemp creates 0600; give the file the usual permissions a new file would get.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(m_fd, 0666 & ~mask);
    }
    if (exists)
        fchmod(m_fd, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0)
        close(m_fd);
    if (!m_committed && !m_tempPath.empty())
        unlink(m_tempPath.c_str());
}

void AtomicFileWriter::Write(std::span<const uint8_t> bytes)
{
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Cannot write the file " + m_target + ": " + SystemMessage(), TErrorSide::Writing);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void AtomicFileWriter::Commit()
{
    auto fail = [this] { throw Error("Cannot write the file " + m_target + ": " + SystemMessage(), TErrorSide::Writing); };
    // On the disk before it takes the name: a power cut leaves the old file or the new one.
    if (fsync(m_fd) != 0 && errno != EINVAL)
        fail();
    Told("fsync file");
    const std::string folder = FolderOf(m_realTarget);
    if (m_tempPath.empty()) {
        // Give the unnamed file a name beside the target, then move it over the target.
        const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0;; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "/.tessaria-%06x", static_cast<unsigned>(Random32()) & 0xFFFFFF);
            const std::string candidate = folder + name;
            if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_tempPath = candidate;
                break;
            }
            if (errno != EEXIST || attempt > 100)
                fail();
        }
    }
    // The name is taken at once: between naming the temporary file and this rename a killed
    // process leaves it behind (a later save removes it, see RemoveStaleTemporaries).
    if (rename(m_tempPath.c_str(), m_realTarget.c_str()) != 0)
        fail();
    m_committed = true;
    Told("rename");
    // The bytes were flushed above, so closing cannot lose them.
    close(m_fd);
    m_fd = -1;
    SyncFolder(folder);
    Told("fsync folder");
}

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    AtomicFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

bool WriteFileIfChanged(const std::string& path, std::span<const uint8_t> bytes)
{
    try {
        const std::vector<uint8_t> old = ReadWholeFile(path, bytes.size());
        if (std::equal(old.begin(), old.end(), bytes.begin(), bytes.end()))
            return false;
    } catch (const Error&) {
        // missing, unreadable or longer: written anew
    }
    WriteFileAtomically(path, bytes);
    return true;
}

int OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t& size)
{
    // Non-blocking, so that a FIFO or a device never stalls the program; only regular files
    // are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw Error("Cannot open the file " + path + ": " + SystemMessage(), TErrorSide::Reading);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw Error("Cannot open the file " + path + ": it is not a regular file", TErrorSide::Reading);
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        throw Error("Cannot open the file " + path + ": the file is too large (" +
                    std::to_string(static_cast<uint64_t>(st.st_size) >> 20) + " MB)",
                    TErrorSide::Limit);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t maxBytes)
{
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, size);
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        close(fd);
        throw Error("Cannot read the file " + path + ": not enough memory", TErrorSide::Reading);
    }
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != data.size())
        throw Error("Cannot read the file " + path + ": " + SystemMessage(), TErrorSide::Reading);
    return data;
}

} // namespace tessaria

namespace tessaria {

TMappedFile::TMappedFile(const std::string& path, uint64_t maxBytes)
{
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, size);
    m_size = static_cast<size_t>(size);
    if (m_size > 0) {
        // Pages come in as they are read (with read-ahead), so a reader that releases what it has
        // read never holds the whole file.
        void* p = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            madvise(p, m_size, MADV_SEQUENTIAL);
            m_data = static_cast<const uint8_t*>(p);
            m_mapped = true;
        }
    }
    close(fd);
    if (!m_mapped && m_size > 0) {
        m_fallback = ReadWholeFile(path, maxBytes);
        m_data = m_fallback.data();
        m_size = m_fallback.size();
    }
}

void TMappedFile::Release(std::span<const uint8_t> part) const
{
    if (!m_mapped || part.empty() || part.data() < m_data || part.data() + part.size() > m_data + m_size)
        return;
    ReleasePages(part.data(), part.data() + part.size());
}

TMappedFile::~TMappedFile()
{
    if (m_mapped)
        munmap(const_cast<uint8_t*>(m_data), m_size);
}

} // namespace tessaria
