#include "platform/folders.h"

#include <system_error>

namespace pendrel {

bool DeleteFolderTree(const std::filesystem::path& folder) {
    std::error_code ec;
    // remove_all removes a symbolic link itself and does not descend through it.
    std::filesystem::remove_all(folder, ec);
    return !std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
}

bool CreateFolderPath(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace pendrel
