#pragma once
// Whether a file is a SQL Server data file at all. A recovery that finds neither the
// boot page nor a single catalog page was given something else (a renamed library, a
// text, zeros), or a file damaged beyond its catalog: choosing another version by
// hand cannot help, so the user is told so instead.

#include <filesystem>
#include <string_view>

namespace pendrel {

inline constexpr std::u16string_view kNotADataFileMessage =
    u"The file is not a SQL Server data file, or it is damaged beyond its catalog: "
    u"neither its boot page nor any catalog page was found.";

// True when the file has a boot page in its place or a catalog data page among its
// first pages;
// also true when the file cannot be read, so that the reading error is the one shown.
bool LooksLikeDataFile(const std::filesystem::path& file);

}  // namespace pendrel
