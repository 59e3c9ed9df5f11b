#pragma once
// The checks a batch-file saving folder passes before a save starts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pendrel {

// The longest saving folder accepted, counting the final separator.
inline constexpr std::size_t kSavingFolderMaxLength = 180;

// The message for an unusable saving folder, nothing for a usable one: empty,
// a network path, not an existing folder, or longer than kSavingFolderMaxLength.
std::optional<std::u16string> SavingFolderProblem(const std::filesystem::path& folder);

// Script files of an earlier save in the folder (Schema.sql, Object.sql, Data%d.sql),
// which a new save would append to.
std::vector<std::filesystem::path> ExistingScripts(const std::filesystem::path& folder);

// What an earlier save left in the folder that a new save would append to or
// overwrite: a file-format save's tables.json first, then the scripts.
std::vector<std::filesystem::path> EarlierSaveFiles(const std::filesystem::path& folder);

}  // namespace pendrel
