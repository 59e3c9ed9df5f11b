#include "platform/descriptor.h"

#include <atomic>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

namespace pendrel {
namespace {

std::atomic<WriteFaultHook> gWriteFault{nullptr};

}  // namespace

Descriptor::~Descriptor() { Close(); }

int Descriptor::Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    // After EINTR the descriptor is gone on Linux; the write it may hide is not known.
    return result == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// The fault hook's errno for a write of `size` bytes to fd, or 0.
int InjectedFault(int fd, std::size_t size) {
    const WriteFaultHook fault = gWriteFault.load();
    return fault != nullptr ? fault(fd, size) : 0;
}

// Writes what is left of the bytes, retrying after interruptions and short writes.
int WriteRest(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    if (const int error = InjectedFault(fd, size)) return error;
    return WriteRest(fd, data, size);
}

int WriteAll(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    if (const int error = InjectedFault(fd, head.size() + body.size())) return error;
    while (!head.empty()) {
        // Pieces are handed over as they stand: writev does not write through its
        // pointers, whatever their type says.
        iovec pieces[2] = {{const_cast<std::uint8_t*>(head.data()), head.size()},
                           {const_cast<std::uint8_t*>(body.data()), body.size()}};
        const ssize_t n = ::writev(fd, pieces, body.empty() ? 1 : 2);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        const std::size_t written = static_cast<std::size_t>(n);
        if (written < head.size()) {
            head = head.subspan(written);
            continue;
        }
        body = body.subspan(written - head.size());
        head = {};
    }
    // Once the head is out, the body's rest is a plain write.
    return WriteRest(fd, body.data(), body.size());
}

void SetWriteFaultHook(WriteFaultHook hook) { gWriteFault.store(hook); }

}  // namespace pendrel
