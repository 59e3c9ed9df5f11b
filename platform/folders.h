#pragma once
// Folder creation and deletion. Deletion never follows symbolic links: a link
// inside the tree is removed as a link, its target left alone.

#include <filesystem>

namespace pendrel {

// Deletes the folder and everything in it; true when nothing is left.
bool DeleteFolderTree(const std::filesystem::path& folder);
// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateFolderPath(const std::filesystem::path& folder);

}  // namespace pendrel
