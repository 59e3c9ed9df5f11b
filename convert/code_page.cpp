#include "convert/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/ansi_text.h"

namespace pendrel {
namespace {

// iconv name of every code page decoded besides 1252, or nullptr.
const char* IconvName(std::uint32_t codePage) {
    switch (codePage) {
        case 437: return "CP437";
        case 850: return "CP850";
        case 874: return "CP874";
        case 932: return "CP932";
        case 936: return "CP936";
        case 949: return "CP949";
        case 950: return "CP950";
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 1253: return "CP1253";
        case 1254: return "CP1254";
        case 1255: return "CP1255";
        case 1256: return "CP1256";
        case 1257: return "CP1257";
        case 1258: return "CP1258";
        default: return nullptr;
    }
}

// One iconv conversion descriptor from a code page to UTF-16LE.
class IconvDecoder {
public:
    explicit IconvDecoder(const char* fromCode) : cd_(iconv_open("UTF-16LE", fromCode)) {}
    ~IconvDecoder() {
        if (valid()) iconv_close(cd_);
    }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    bool valid() const { return cd_ != kInvalid; }

    std::optional<std::u16string> decode(std::span<const std::uint8_t> bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
        // Every code page here yields at most one UTF-16 unit per input byte, except
        // that a base letter and a combining mark may stay apart; two per byte is ample.
        std::u16string out(2 * bytes.size() + 2, u'\0');
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        std::size_t inLeft = bytes.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size() * sizeof(char16_t);
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        // Flush a character the decoder holds back to compose it with what follows.
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        out.resize(out.size() - outLeft / sizeof(char16_t));
        return out;
    }

private:
    inline static const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_;
};

IconvDecoder* DecoderFor(std::uint32_t codePage) {
    thread_local std::map<std::uint32_t, IconvDecoder> decoders;
    auto it = decoders.find(codePage);
    if (it == decoders.end()) {
        const char* name = IconvName(codePage);
        if (name == nullptr) return nullptr;
        it = decoders.try_emplace(codePage, name).first;
    }
    return it->second.valid() ? &it->second : nullptr;
}

}  // namespace

bool ReadsAsWindows1252(std::uint32_t codePage) { return DecoderFor(codePage) == nullptr; }

std::optional<std::u16string> DecodeCodePage(std::uint32_t codePage, std::span<const std::uint8_t> bytes) {
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto text = bytes.first(static_cast<std::size_t>(zero - bytes.begin()));
    IconvDecoder* decoder = DecoderFor(codePage);
    if (decoder == nullptr) return AnsiToUtf16(text);
    return decoder->decode(text);
}

}  // namespace pendrel
