#include "platform/descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace pendrel {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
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

}  // namespace pendrel
