#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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

bool CreateFolder(const std::filesystem::path& folder, bool& created, std::string& error) {
    created = false;
    if (::mkdir(folder.c_str(), 0755) == 0) {
        created = true;
        return true;
    }
    const int code = errno;
    std::error_code ec;
    if (code == EEXIST && std::filesystem::is_directory(folder, ec)) return true;
    if (code == EEXIST) {
        error = folder.string() + " exists and is not a folder";
    } else if (code == ENOENT) {
        error = folder.string() + " cannot be created: its parent folder " + folder.parent_path().string() +
                " does not exist";
    } else {
        error = folder.string() + " cannot be created (" + std::strerror(code) + ")";
    }
    return false;
}

std::filesystem::path MakeFreshFolder(const std::filesystem::path& parent, std::string_view prefix, std::string& error) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a folder in " + parent.string() + " (" + std::strerror(errno) + ")";
        return {};
    }
    return pattern;
}

}  // namespace pendrel
