#include "common/AtomicFile.h"

#include "common/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaria {

namespace {
std::string SystemMessage() { return std::strerror(errno); }
} // namespace

std::string FileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicFileWriter::AtomicFileWriter(std::string target) : m_target(std::move(target))
{
    auto slash = m_target.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    std::string pattern = folder + "." + FileNameOf(m_target) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_fd = mkstemp(buf.data());
    if (m_fd < 0)
        throw Error("Cannot write the file " + m_target + ": " + SystemMessage());
    m_tempPath = buf.data();
    // mkstemp creates 0600; give the file the usual permissions a new file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
    struct stat st {};
    if (stat(m_target.c_str(), &st) == 0)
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
            throw Error("Cannot write the file " + m_target + ": " + SystemMessage());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void AtomicFileWriter::Commit()
{
    if (m_fd >= 0) {
        // No fsync: the rename replaces the file whole, and saving a large collage stays at
        // page-cache speed instead of waiting for the disk.
        int rc = close(m_fd);
        m_fd = -1;
        if (rc != 0)
            throw Error("Cannot write the file " + m_target + ": " + SystemMessage());
    }
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        throw Error("Cannot write the file " + m_target + ": " + SystemMessage());
    m_committed = true;
}

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    AtomicFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error("Cannot open the file " + path + ": " + SystemMessage());
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw Error("Cannot open the file " + path + ": not a regular file");
    }
    std::vector<uint8_t> data;
    data.resize(static_cast<size_t>(st.st_size));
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
        throw Error("Cannot read the file " + path + ": " + SystemMessage());
    return data;
}

} // namespace tessaria

namespace tessaria {

TMappedFile::TMappedFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error("Cannot open the file " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw Error("Cannot open the file " + path + ": not a regular file");
    }
    m_size = static_cast<size_t>(st.st_size);
    if (m_size > 0) {
        void* p = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            madvise(p, m_size, MADV_SEQUENTIAL);
            m_data = static_cast<const uint8_t*>(p);
            m_mapped = true;
        }
    }
    close(fd);
    if (!m_mapped && m_size > 0) {
        m_fallback = ReadWholeFile(path);
        m_data = m_fallback.data();
        m_size = m_fallback.size();
    }
}

TMappedFile::~TMappedFile()
{
    if (m_mapped)
        munmap(const_cast<uint8_t*>(m_data), m_size);
}

} // namespace tessaria
