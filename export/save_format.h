#pragma once
// The outputs a save can write, in one list: the command line's --format values and
// the desktop's saving-mode choices both come from here, so that a new output is one
// more entry of kSaveFormats.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace pendrel {

class ISaveSink;

enum class SaveFormat { Scripts, Csv, Sqlite, Bulk };

struct SaveFormatInfo {
    SaveFormat format;
    std::string_view name;      // the --format value
    std::u16string_view label;  // how a choice list names it
    bool databaseFile;          // the output is one new file rather than a folder
    bool tablesOnly;            // objects other than tables have no place in it
};

inline constexpr std::array kSaveFormats = {
    SaveFormatInfo{SaveFormat::Scripts, "scripts", u"T-SQL scripts", false, false},
    SaveFormatInfo{SaveFormat::Csv, "csv", u"CSV files (one per table)", false, true},
    SaveFormatInfo{SaveFormat::Sqlite, "sqlite", u"SQLite database", true, false},
    SaveFormatInfo{SaveFormat::Bulk, "bulk", u"Bulk-load set (bcp native files)", false, false},
};

const SaveFormatInfo& FormatInfo(SaveFormat format);
std::optional<SaveFormat> SaveFormatNamed(std::string_view name);
// "scripts, csv, sqlite or bulk"
std::string SaveFormatNames(std::string_view lastSeparator = " or ");

// The sink of a file format writing into `out` (a folder, or the database file of a
// databaseFile format); nothing for the scripts, which the save writes itself.
std::unique_ptr<ISaveSink> MakeSaveSink(SaveFormat format, const std::filesystem::path& out);

}  // namespace pendrel
