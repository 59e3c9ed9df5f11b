// Removing a folder of temporary files never reaches through a symbolic link.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/folders.h"
#include "tests/unit/scratch_dir.h"

namespace pendrel {
namespace {

namespace fs = std::filesystem;

TEST(DeleteFolderTree, RemovesLinksAsLinksAndLeavesTheirTargets) {
    test::ScratchDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "keep.txt") << "keep";
    std::ofstream(outside / "inner" / "keep.txt") << "keep";

    const fs::path temp = dir / "HOLMARSQL";
    fs::create_directories(temp / "SQLFile" / "deeper");
    std::ofstream(temp / "SQLFile" / "row.dat") << "row";
    fs::create_directory_symlink(outside, temp / "SQLFile" / "to-folder");
    fs::create_directory_symlink(outside / "inner", temp / "SQLFile" / "deeper" / "to-inner");
    fs::create_symlink(outside / "keep.txt", temp / "to-file");
    fs::create_symlink(dir / "missing", temp / "dangling");

    EXPECT_TRUE(DeleteFolderTree(temp));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_regular_file(outside / "inner" / "keep.txt"));

    // The folder named may itself be a link: the link goes, the folder it names stays.
    fs::create_directory_symlink(outside, dir / "linked-temp");
    EXPECT_TRUE(DeleteFolderTree(dir / "linked-temp"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "linked-temp")));
    EXPECT_TRUE(fs::is_regular_file(outside / "inner" / "keep.txt"));
}

}  // namespace
}  // namespace pendrel
