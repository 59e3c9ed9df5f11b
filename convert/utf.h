#pragma once
// UTF-16 <-> UTF-8 at the boundaries where engine text meets a terminal or a file name.

#include <string>
#include <string_view>

namespace pendrel {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

}  // namespace pendrel
