#pragma once
// Byte-buffer helpers of the test-support writer: little-endian stores and the
// text encodings the data files use.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/le.h"

namespace pendrel::testsupport {

using Bytes = std::vector<std::uint8_t>;

// Stores an integer little-endian at out[offset]; throws when it does not fit.
template <typename T>
    requires std::is_integral_v<T>
void putLE(std::span<std::uint8_t> out, std::size_t offset, T value) {
    if (offset > out.size() || out.size() - offset < sizeof(T)) {
        throw std::out_of_range("little-endian store past the end of the buffer");
    }
    storeLE<T>(out.data() + offset, value);
}

template <typename T>
    requires std::is_integral_v<T>
void appendLE(Bytes& out, T value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    storeLE<T>(out.data() + at, value);
}

inline void appendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Copies bytes into out at offset; throws when they do not fit.
void putBytes(std::span<std::uint8_t> out, std::size_t offset, std::span<const std::uint8_t> bytes);

// UTF-16LE code units of the text, no terminator.
Bytes utf16le(std::u16string_view text);

// UTF-8 (ASCII in practice) to UTF-16. Invalid sequences throw.
std::u16string utf16FromUtf8(std::string_view text);

// The bytes of an 8-bit text exactly as they are.
Bytes rawBytes(std::string_view text);

}  // namespace pendrel::testsupport
