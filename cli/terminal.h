#pragma once
// Output helpers of pendrel-cli: engine text leaves as UTF-8 here.

#include <string>
#include <string_view>

namespace pendrel::cli {

// Prints "pendrel-cli: MESSAGE" on stderr.
void PrintError(std::string_view message);
bool IsHelpFlag(std::string_view arg);

}  // namespace pendrel::cli
