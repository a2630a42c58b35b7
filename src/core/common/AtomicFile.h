// Writes a file so that a failure never destroys the previous file of that name: the bytes go
// to a temporary file in the target's folder (unnamed where the file system allows, so an
// interrupted save leaves nothing), which is flushed to the disk and renamed over the target.
// A symbolic link is followed and kept; a read-only file is refused.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

class AtomicFileWriter {
public:
    // Creates the temporary file beside `target` (or beside the file a link names); throws Error
    // when the folder is not writable or the target is read-only or not a regular file.
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The temporary file's name; empty while it is unnamed (before Commit).
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& Target() const { return m_target; }
    // Appends bytes to the temporary file; throws Error on a short write.
    void Write(std::span<const uint8_t> bytes);
    // Flushes to the disk, renames the temporary file over the target, flushes the folder.
    void Commit();
    // The temporary file's descriptor (write-only), for a writer that must seek back in what it
    // wrote; it stays the writer's to close.
    int Descriptor() const { return m_fd; }

private:
    std::string m_target;
    std::string m_realTarget; // the target with symbolic links followed
    std::string m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
};

// Removes temporary files of ours (".tessaria-" and six letters or digits) in `folder` that an
// interrupted save left: regular files of this user, unchanged for `minAgeSeconds`, that no
// process holds open. Returns how many went. Every writer calls it for its folder.
int RemoveStaleTemporaries(const std::string& folder, int minAgeSeconds = 60);

// A test seam: told of each step of a commit in order ("fsync file", "rename", "fsync folder").
using TCommitObserver = void (*)(const char* step);
void SetCommitObserver(TCommitObserver observer);

// Writes `bytes` to `path` through AtomicFileWriter.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
// WriteFileAtomically unless `path` already holds exactly `bytes` (a settings file rewritten at
// every exit): then nothing is written and false is returned.
bool WriteFileIfChanged(const std::string& path, std::span<const uint8_t> bytes);

// No bound on a file's size beyond what the caller's format sets.
inline constexpr uint64_t kAnyFileSize = ~uint64_t(0);

// Opens a file for reading without ever blocking (a FIFO or device is refused, not waited on),
// refuses anything but a regular file and files larger than maxBytes; returns the descriptor
// and the size. Throws Error naming the file.
int OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t& size);

// Reads a whole regular file of at most maxBytes; throws Error naming the file when it cannot
// be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t maxBytes = kAnyFileSize);

// A whole file mapped read-only into memory (or read, where mapping is not possible).
class TMappedFile {
public:
    // Throws Error naming the file when it cannot be opened.
    explicit TMappedFile(const std::string& path, uint64_t maxBytes = kAnyFileSize);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }
    // Tells the system that `part` (of Bytes()) has been read: its whole pages leave this
    // process's memory (they are read again from the file if touched again).
    void Release(std::span<const uint8_t> part) const;

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    std::vector<uint8_t> m_fallback;
};

// The file name part of a path (after the last '/').
std::string FileNameOf(const std::string& path);

} // namespace tessaria
