// Writes a file so that a failure never destroys the previous file of that name:
// the bytes go to a temporary file in the same folder, which is renamed over the target.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

class AtomicFileWriter {
public:
    // Creates the temporary file beside `target`; throws Error when the folder is not writable.
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    const std::string& TempPath() const { return m_tempPath; }
    const std::string& Target() const { return m_target; }
    // Appends bytes to the temporary file; throws Error on a short write.
    void Write(std::span<const uint8_t> bytes);
    // Flushes, closes and renames the temporary file over the target.
    void Commit();

private:
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes `bytes` to `path` through AtomicFileWriter.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Reads a whole file; throws Error naming the file when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A whole file mapped read-only into memory (or read, where mapping is not possible).
class TMappedFile {
public:
    // Throws Error naming the file when it cannot be opened.
    explicit TMappedFile(const std::string& path);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    std::vector<uint8_t> m_fallback;
};

// The file name part of a path (after the last '/').
std::string FileNameOf(const std::string& path);

} // namespace tessaria
