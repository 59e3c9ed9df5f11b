#pragma once
// An owned POSIX file descriptor and a write that finishes or reports why not.

#include <cstddef>
#include <cstdint>

namespace pendrel {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all bytes, retrying after interruptions; 0, or the errno of the failure.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace pendrel
