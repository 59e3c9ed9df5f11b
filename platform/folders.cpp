#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

namespace {

bool IsFolder(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path DefaultTemporaryParent() {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        if (IsFolder(value)) return value;
    }
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    const std::filesystem::path cache = home / ".cache" / "pendrel";
    std::error_code ec;
    if (!std::filesystem::exists(cache, ec)) {
        std::filesystem::create_directories(cache.parent_path(), ec);
        ::mkdir(cache.c_str(), 0700);
    }
    return IsFolder(cache.c_str()) ? cache : std::filesystem::path();
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            error = folder.string() + " is a symbolic link";
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            error = folder.string() + " is not a folder";
            return false;
        }
        if (info.st_uid != ::geteuid()) {
            error = folder.string() + " belongs to another user";
            return false;
        }
        // Left by an earlier run of this user: a new run starts empty.
        if (!DeleteFolderTree(folder)) {
            error = "cannot empty " + folder.string();
            return false;
        }
    }
    // mkdir fails on anything planted in the meantime, a link included.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        error = "cannot create " + folder.string() + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace pendrel
