#pragma once
// Writes that go from the program's memory to the disk without passing through the
// page cache (O_DIRECT). A save writes gigabytes of scripts once and reads none of
// them back: through the page cache the kernel zeroes, fills and later writes back a
// page for every 4 KiB, which cost as much CPU as the rest of the save's writing and
// pushed the user's cached files out. A direct write needs its file offset, its length
// and its memory aligned; the buffers below are, and whatever is not (the end of a
// file) is written the ordinary way.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pendrel {

// Offsets, lengths and addresses of direct writes are multiples of this: the largest
// logical block size of today's disks, so a multiple of every smaller one too.
inline constexpr std::size_t kDirectWriteAlignment = 4096;

// Buffers of this size and above are laid out in whole huge pages where the system
// offers them (see DirectWriteBytes::reserve).
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A growing buffer of bytes whose memory starts on a kDirectWriteAlignment boundary.
// Bytes are copied in and never zeroed first: a save fills a megabyte at a time.
class DirectWriteBytes {
public:
    DirectWriteBytes() = default;
    DirectWriteBytes(DirectWriteBytes&& other) noexcept { *this = std::move(other); }
    DirectWriteBytes& operator=(DirectWriteBytes&& other) noexcept;
    DirectWriteBytes(const DirectWriteBytes&) = delete;
    DirectWriteBytes& operator=(const DirectWriteBytes&) = delete;

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    // Room for at least `bytes` bytes in all, keeping those held.
    void reserve(std::size_t bytes);
    void append(const void* bytes, std::size_t count);
    // Keeps the first `count` bytes (at most those held).
    void truncate(std::size_t count) { size_ = count < size_ ? count : size_; }
    void clear() { size_ = 0; }

private:
    struct Release {
        Release() noexcept : alignment(kDirectWriteAlignment) {}
        explicit Release(std::size_t bytes) noexcept : alignment(bytes) {}
        void operator()(std::uint8_t* bytes) const noexcept;
        std::size_t alignment;  // the one the memory was allocated with
    };
    std::unique_ptr<std::uint8_t[], Release> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Whether fd is on a file system of a local disk that writes direct in the program's
// stead (ext4, XFS, Btrfs, F2FS, or an overlay of one): on a network or FUSE file system
// a direct write is a round trip of its own, slower than the page cache.
bool DirectWritesSuit(int fd);
// Makes writes to fd bypass the page cache, or go through it again; false when the
// file system refuses (tmpfs, some network and FUSE file systems).
bool SetDirectWrites(int fd, bool on);

}  // namespace pendrel
