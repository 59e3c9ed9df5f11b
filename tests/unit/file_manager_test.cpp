#include "export/file_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pendrel {
namespace {

// Each thread draws its names from a generator of its own: seeded alike, two threads
// (or two runs) would name their bulk files alike and overwrite each other's.
TEST(FileManager, NamesMadeOnTwoThreadsNeverMeet) {
    constexpr int kNames = 5000;
    std::vector<std::string> first, second;
    std::thread one([&] { for (int k = 0; k < kNames; ++k) first.push_back(CFileManager::MakeGuidName()); });
    std::thread two([&] { for (int k = 0; k < kNames; ++k) second.push_back(CFileManager::MakeGuidName()); });
    one.join();
    two.join();
    std::set<std::string> names(first.begin(), first.end());
    names.insert(second.begin(), second.end());
    EXPECT_EQ(names.size(), 2u * kNames);
}

TEST(FileManager, GuidNamesDropLeadingZerosInEveryGroup) {
    const unsigned char guid[16] = {0xCD, 0x12, 0xAB, 0x00, 0x0F, 0x00, 0x10, 0x20,
                                    0x00, 0x01, 0xA0, 0x0B, 0x00, 0xFF, 0x02, 0x30};
    EXPECT_EQ(CFileManager::GuidName(guid), "AB12CD-F-2010-01-A0B0FF230");
}

TEST(FileManager, FreshNamesDifferAndPathsCreateTheirFolders) {
    const auto root = std::filesystem::temp_directory_path() / ("pendrel-fm-" + CFileManager::MakeGuidName());
    CFileManager files(root);
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) names.insert(files.ScratchFilePath().filename().string());
    EXPECT_EQ(names.size(), 50u);
    EXPECT_TRUE(std::filesystem::is_directory(root / "HOLMARSQL"));
    EXPECT_EQ(files.ColumnLayoutPath(-5), root / "COLUMNINFO" / "ColumnInfo_-5_Temp");
    EXPECT_TRUE(std::filesystem::is_directory(root / "COLUMNINFO"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace pendrel
