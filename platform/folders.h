#pragma once
// Folder creation and deletion. Deletion never follows symbolic links: a link
// inside the tree is removed as a link, its target left alone.

#include <filesystem>
#include <string>
#include <string_view>

namespace pendrel {

// Deletes the folder and everything in it; true when nothing is left.
bool DeleteFolderTree(const std::filesystem::path& folder);
// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateFolderPath(const std::filesystem::path& folder);

// Creates the folder itself when it is missing, never a missing parent (a mistyped
// path must not leave a tree of folders behind). True when it is a folder
// afterwards; created tells whether this call made it; error says why not.
bool CreateFolder(const std::filesystem::path& folder, bool& created, std::string& error);

// A fresh, empty folder "<prefix>XXXXXX" inside parent, private to the caller (mode
// 0700, a name no other process holds); empty, with error, when it cannot be made.
std::filesystem::path MakeFreshFolder(const std::filesystem::path& parent, std::string_view prefix, std::string& error);

// The parent proposed for a working folder: one of this user's own, never a folder
// every user shares. $TMPDIR, else $XDG_RUNTIME_DIR, else ~/.cache/pendrel (created,
// mode 0700, when missing). Empty only when none can be had.
std::filesystem::path DefaultTemporaryParent();

// Makes folder an empty working folder of this user, mode 0700. One left by an
// earlier run of this user is emptied first. One that is a symbolic link, not a
// folder, or owned by another user is refused and left alone: another local user
// could read the recovered data or redirect its writes through it. False, with the
// reason in error, when refused or when it cannot be made.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace pendrel
