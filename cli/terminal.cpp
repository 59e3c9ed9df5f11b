#include "cli/terminal.h"

#include <cstdio>

namespace pendrel::cli {

void PrintError(std::string_view message) {
    std::fprintf(stderr, "pendrel-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

bool IsHelpFlag(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace pendrel::cli
