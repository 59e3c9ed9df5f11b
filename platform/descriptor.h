#pragma once
// An owned POSIX file descriptor and a write that finishes or reports why not.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pendrel {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes the descriptor now; 0, or the errno of a failed close (a write the
    // file system could not complete may only show here).
    int Close();

private:
    int fd_;
};

// Writes all bytes, retrying after interruptions; 0, or the errno of the failure.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size);
// Writes `head` then `body` as one write where the system takes both at once (the
// fault hook sees one write of both); 0, or the errno of the failure.
int WriteAll(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);

// Test seam: when set, WriteAll first asks the hook; a non-zero errno it returns
// fails that write before any byte is written, as a full disk would. Tests use it
// to fail one chosen write among many; nullptr removes it.
using WriteFaultHook = int (*)(int fd, std::size_t size);
void SetWriteFaultHook(WriteFaultHook hook);

}  // namespace pendrel
