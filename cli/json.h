#pragma once
// Minimal JSON text helpers for the --json outputs.

#include <string>
#include <string_view>

namespace pendrel::cli {

// A JSON string literal (with quotes) of UTF-8 text.
std::string JsonString(std::string_view utf8);

}  // namespace pendrel::cli
