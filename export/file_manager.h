#pragma once
// Names and places of the files a session keeps in its temporary folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace pendrel {

class CFileManager {
public:
    explicit CFileManager(std::filesystem::path temporaryFolder) : temporaryFolder_(std::move(temporaryFolder)) {}

    // A fresh name from a new random GUID: "%X-%X-%X-%X%X-%X%X%X%X%X%X" (no leading zeros).
    static std::string MakeGuidName();
    // The same layout for given GUID bytes (data1, data2 and data3 little-endian, then 8 bytes).
    static std::string GuidName(const unsigned char (&guid)[16]);

    // Folder of the large-value scratch files ("HOLMARSQL").
    std::filesystem::path ScratchFolder() const { return temporaryFolder_ / "HOLMARSQL"; }
    // Folder of the column layout files and the error log ("COLUMNINFO").
    std::filesystem::path ColumnInfoFolder() const { return temporaryFolder_ / "COLUMNINFO"; }

    // The file in its folder, a fresh GUID name when name is empty; the folder is
    // created when missing.
    std::filesystem::path ScratchFilePath(std::string_view name = {}) const;
    std::filesystem::path ColumnInfoFilePath(std::string_view name) const;
    // "ColumnInfo_%d_Temp" for the object id, as a signed number.
    std::filesystem::path ColumnLayoutPath(std::int32_t objectId) const;

    const std::filesystem::path& TemporaryFolder() const { return temporaryFolder_; }

private:
    std::filesystem::path temporaryFolder_;
};

}  // namespace pendrel
