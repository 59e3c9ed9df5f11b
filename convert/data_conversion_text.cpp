#include "convert/data_conversion_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "convert/code_page.h"
#include "convert/utf.h"
#include "engine/ansi_text.h"
#include "engine/le.h"

namespace pendrel::conversion {
namespace {

constexpr std::size_t kMaxHexBytes = 102400;
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void AppendHex(std::u16string& text, std::uint8_t byte) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

void AppendFullHexText(std::u16string& out, Bytes value) {
    out.reserve(out.size() + 2 * value.size());
    for (const std::uint8_t byte : value) AppendHex(out, byte);
}

std::u16string FullHexText(Bytes value) {
    std::u16string text;
    AppendFullHexText(text, value);
    return text;
}

std::u16string HexText(Bytes value) {
    if (value.size() > kMaxHexBytes) return u"00";
    return FullHexText(value);
}

bool AppendGuidText(std::u16string& out, Bytes value) {
    if (value.size() != 16) return false;
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    for (const int index : kOrder) {
        if (index < 0) {
            out.push_back(u'-');
        } else {
            AppendHex(out, value[static_cast<std::size_t>(index)]);
        }
    }
    return true;
}

std::optional<std::u16string> GuidText(Bytes value) {
    std::u16string text;
    if (!AppendGuidText(text, value)) return std::nullopt;
    return text;
}

std::u16string AnsiOrUtf16Text(Bytes value) {
    std::u16string ansi = AnsiToUtf16(value);
    if (ansi.size() == value.size()) return ansi;
    return utf16leText(value);
}

std::u16string Utf16Text(Bytes value) { return utf16leText(value); }

std::optional<std::u16string> CodePageText(Bytes value, std::uint32_t codePage) {
    return DecodeCodePage(codePage, value);
}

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

std::optional<std::vector<std::uint8_t>> ScratchFileBytes(const ITEM& value) {
    std::vector<std::uint8_t> bytes;
    if (!ReadScratchFile(value, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace pendrel::conversion
