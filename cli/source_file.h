#pragma once
// Opening the data file named on the command line, with one clear message per failure.

#include <filesystem>
#include <string>

#include "platform/file64.h"

namespace pendrel::cli {

// Opens path read-only. On failure returns false with a one-line reason in error.
bool OpenSourceFile(const std::filesystem::path& path, CFile64& file, std::string& error);

}  // namespace pendrel::cli
