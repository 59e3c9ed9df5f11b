#pragma once
// A file handle with 64-bit positions over POSIX descriptors. The source data
// file is opened read-only and is never written through this class.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pendrel {

class CFile64 {
public:
    enum class OpenMode {
        SourceReadOnly,  // existing file, read only, access time left alone where allowed
        ReadExisting,    // existing file, read only
        AppendCreate,    // read and write, created when missing, content kept
        WriteTruncate,   // write, created or truncated
        CreateNew,       // write, must not exist yet (scratch files)
    };

    CFile64() = default;
    virtual ~CFile64();
    CFile64(const CFile64&) = delete;
    CFile64& operator=(const CFile64&) = delete;
    CFile64(CFile64&& other) noexcept;
    CFile64& operator=(CFile64&& other) noexcept;

    bool Open(const std::filesystem::path& path, OpenMode mode);
    bool IsOpen() const { return fd_ >= 0; }

    // Bytes read at the current position (fewer at the end of the file); 0 on failure.
    std::uint32_t Read(std::uint32_t count, void* buffer);
    // Bytes written at the current position; 0 on failure.
    std::uint32_t Write(std::uint32_t count, const void* buffer);

    // True only when the resulting position equals the requested one.
    bool Seek(std::uint64_t offset);
    void SeekToBegin() { Seek(0); }
    std::uint64_t SeekToEnd();
    std::uint64_t Position() const { return pos_; }
    // Current size of the open file; 0 when closed or on failure.
    std::uint64_t Size() const;

    void Close();

    // Text of the last failed operation (errno's text), empty when none.
    const std::string& LastErrorText() const { return lastError_; }

private:
    int fd_ = -1;
    std::uint64_t pos_ = 0;
    std::string lastError_;
};

}  // namespace pendrel
