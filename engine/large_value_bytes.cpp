#include "engine/large_value_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "convert/utf.h"
#include "engine/le.h"

namespace pendrel {
namespace {

bool ReadScratchFile(const ITEM& value, std::vector<std::uint8_t>& bytes) {
    const std::string path = ToUtf8(utf16leText(value.data));
    if (path.empty()) return false;
    // Read in one piece: the file is one value the save wrote a moment ago.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool read = ::fstat(fd, &info) == 0 && info.st_size >= 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (read && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            read = got > 0;
            if (read) done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return read;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> LargeValueBytes(const ITEM& value, std::vector<std::uint8_t>& storage) {
    if (value.inFile == kLargeValueInMemory) return std::span<const std::uint8_t>(value.data);
    if (!ReadScratchFile(value, storage)) return std::nullopt;
    return std::span<const std::uint8_t>(storage);
}

}  // namespace pendrel
