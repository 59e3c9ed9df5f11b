#pragma once
// Little-endian field access on byte buffers. Callers check bounds first; the
// span forms return 0 for a field that does not fit.

#include <cstdint>
#include <bit>
#include <cstring>
#include <span>
#include <string>

namespace pendrel {

template <typename T>
inline T loadLE(const std::uint8_t* p) {
    T value{};
    std::memcpy(&value, p, sizeof(T));  // the project only builds for little-endian hosts
    return value;
}

template <typename T>
inline T loadLE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return T{};
    return loadLE<T>(bytes.data() + offset);
}

template <typename T>
inline void storeLE(std::uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof(T));
}

inline std::uint16_t u16le(const std::uint8_t* p) { return loadLE<std::uint16_t>(p); }
inline std::uint32_t u32le(const std::uint8_t* p) { return loadLE<std::uint32_t>(p); }

// Bytes read as UTF-16LE code units up to the first zero character (an odd
// trailing byte is ignored).
inline std::u16string utf16leText(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

static_assert(std::endian::native == std::endian::little, "little-endian hosts only");

}  // namespace pendrel
