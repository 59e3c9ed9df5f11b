#include "export/save_run_folder.h"

#include <algorithm>
#include <regex>

#include "convert/utf.h"

namespace pendrel {

std::optional<std::u16string> SavingFolderProblem(const std::filesystem::path& folder) {
    constexpr std::u16string_view kInvalid = u"Please, provide a valid file path.";
    std::u16string text = FromUtf8(folder.string());
    if (text.empty()) return std::u16string(kInvalid);
    if (text.starts_with(u"\\\\")) return u"Network path not allowed.\r\n" + std::u16string(kInvalid);
    if (!text.ends_with(u'/')) text += u'/';
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::u16string(kInvalid);
    if (text.size() > kSavingFolderMaxLength) return u"Path is too long to save data.\r\n" + std::u16string(kInvalid);
    return std::nullopt;
}

std::vector<std::filesystem::path> ExistingScripts(const std::filesystem::path& folder) {
    static const std::regex kScriptName(R"(Schema\.sql|Object\.sql|Data\d+\.sql)");
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (std::regex_match(entry.path().filename().string(), kScriptName)) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::filesystem::path> EarlierSaveFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> earlier = ExistingScripts(folder);
    if (std::error_code ignored; std::filesystem::exists(folder / "tables.json", ignored)) {
        earlier.insert(earlier.begin(), folder / "tables.json");
    }
    return earlier;
}

}  // namespace pendrel
