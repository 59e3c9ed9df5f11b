#include "platform/descriptor.h"

#include <atomic>
#include <cerrno>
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

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    if (const WriteFaultHook fault = gWriteFault.load()) {
        if (const int error = fault(fd, size)) return error;
    }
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

void SetWriteFaultHook(WriteFaultHook hook) { gWriteFault.store(hook); }

}  // namespace pendrel
