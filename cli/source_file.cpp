#include "cli/source_file.h"

#include <system_error>

#include "engine/page.h"

namespace pendrel::cli {

bool OpenSourceFile(const std::filesystem::path& path, CFile64& file, std::string& error) {
    const std::string name = path.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = name + ": no such file";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = name + ": is a folder, not a data file";
        return false;
    }
    // Opening a FIFO or a device could wait for good, and reads would not be pages at
    // fixed offsets: only a regular file, or a block device given on purpose, is read.
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_block_file(status)) {
        const char* kind = std::filesystem::is_fifo(status)           ? "a FIFO"
                           : std::filesystem::is_socket(status)       ? "a socket"
                           : std::filesystem::is_character_file(status) ? "a character device"
                                                                        : "something other than a file";
        error = name + ": is " + std::string(kind) + ", not a data file";
        return false;
    }
    if (!file.Open(path, CFile64::OpenMode::SourceReadOnly)) {
        error = name + ": cannot be read (" + file.LastErrorText() + ")";
        return false;
    }
    if (file.Size() < kPageSize) {
        error = name + ": too small to be a data file (" + std::to_string(file.Size()) +
                " bytes, less than one 8192-byte page)";
        file.Close();
        return false;
    }
    return true;
}

}  // namespace pendrel::cli
