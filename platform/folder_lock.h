#pragma once
// An exclusive hold on a folder for one run: an advisory lock (flock) on a lock
// file inside it. A second run that asks for the same folder is refused at once
// instead of writing its files among those of the first.

#include <filesystem>
#include <string>

namespace pendrel {

class FolderLock {
public:
    // The name of the lock file inside the locked folder.
    static constexpr const char* kFileName = ".pendrel.lock";

    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result { Locked, HeldByAnother, Failed };
    // Takes the lock; on HeldByAnother or Failed, error says why.
    Result Acquire(const std::filesystem::path& folder, std::string& error);
    // Removes the lock file and lets the folder go; nothing when not held.
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace pendrel
