#include "platform/direct_write.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <new>
#include <utility>

namespace pendrel {

DirectWriteBytes& DirectWriteBytes::operator=(DirectWriteBytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void DirectWriteBytes::Release::operator()(std::uint8_t* bytes) const noexcept {
    ::operator delete[](bytes, std::align_val_t{alignment});
}

void DirectWriteBytes::reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    // A buffer of a megabyte and more is written direct many times over: in huge pages
    // the kernel pins it and hands it to the disk in a few pieces instead of one per
    // 4 KiB page, and copying into it misses the TLB less. The room is rounded up to
    // whole huge pages; without them (disabled, or none free) it is plain pages.
    const bool huge = bytes >= kHugePageBytes / 2;
    const std::size_t alignment = huge ? kHugePageBytes : kDirectWriteAlignment;
    if (huge) bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    std::unique_ptr<std::uint8_t[], Release> room(
        static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{alignment})), Release{alignment});
    if (huge) ::madvise(room.get(), bytes, MADV_HUGEPAGE);  // only a hint: plain pages serve as well
    if (size_ > 0) std::memcpy(room.get(), data_.get(), size_);
    data_ = std::move(room);
    capacity_ = bytes;
}

void DirectWriteBytes::append(const void* bytes, std::size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity_) reserve(std::max(size_ + count, 2 * capacity_));
    std::memcpy(data_.get() + size_, bytes, count);
    size_ += count;
}

bool DirectWritesSuit(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    constexpr unsigned long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kF2fs = 0xF2F52010,
                            kOverlay = 0x794C7630;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case kExt4:
        case kXfs:
        case kBtrfs:
        case kF2fs:
        case kOverlay:
            return true;
        default:
            return false;
    }
}

bool SetDirectWrites(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int wanted = on ? flags | O_DIRECT : flags & ~O_DIRECT;
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace pendrel
