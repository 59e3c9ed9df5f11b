// The operating-system layer: the input file opened without blocking and only when it
// can hold pages, the lock a run keeps on its output folder, and the folders a run makes.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "platform/file64.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

namespace fs = std::filesystem;

// A FIFO without a writer blocked the open of the input for good; a FIFO or a
// character device is refused at once, a regular file still opens and reads.
TEST(SourceFile, OnlyRegularFilesOpenAndNothingBlocks) {
    test::ScratchDir dir;
    const fs::path fifo = dir / "pipe.mdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path);
        CFile64 file;
        EXPECT_FALSE(file.Open(path, CFile64::OpenMode::SourceReadOnly));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.LastErrorText(), "not a regular file or block device");
    }
    const fs::path regular = dir / "x.mdf";
    std::ofstream(regular) << "pages";
    CFile64 file;
    ASSERT_TRUE(file.Open(regular, CFile64::OpenMode::SourceReadOnly));
    char text[5] = {};
    EXPECT_EQ(file.Read(5, text), 5u);
    EXPECT_EQ(std::string(text, 5), "pages");
    EXPECT_EQ(file.Size(), 5u);
}

TEST(FolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    test::ScratchDir dir;
    const fs::path folder = dir / "out";
    fs::create_directories(folder);
    std::string error;
    FolderLock first;
    ASSERT_EQ(first.Acquire(folder, error), FolderLock::Result::Locked) << error;
    EXPECT_TRUE(fs::exists(folder / FolderLock::kFileName));
    {
        FolderLock second;
        EXPECT_EQ(second.Acquire(folder, error), FolderLock::Result::HeldByAnother);
        EXPECT_EQ(error, folder.string() + " is in use by another run (it holds " +
                             (folder / FolderLock::kFileName).string() + ")");
        EXPECT_FALSE(second.Held());
    }
    first.Release();
    EXPECT_FALSE(fs::exists(folder / FolderLock::kFileName));
    FolderLock third;
    EXPECT_EQ(third.Acquire(folder, error), FolderLock::Result::Locked) << error;

    FolderLock nowhere;
    EXPECT_EQ(nowhere.Acquire(dir / "missing", error), FolderLock::Result::Failed);
    EXPECT_EQ(error, "cannot write into " + (dir / "missing").string() + " (No such file or directory)");
}

TEST(Folders, CreateFolderMakesOnlyTheLastComponent) {
    test::ScratchDir dir;
    bool created = true;
    std::string error;
    EXPECT_FALSE(CreateFolder(dir / "a" / "b", created, error));
    EXPECT_FALSE(created);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_NE(error.find("its parent folder " + (dir / "a").string() + " does not exist"), std::string::npos) << error;

    EXPECT_TRUE(CreateFolder(dir / "a", created, error));
    EXPECT_TRUE(created);
    EXPECT_TRUE(CreateFolder(dir / "a", created, error));
    EXPECT_FALSE(created) << "an existing folder is used, not made";

    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(CreateFolder(dir / "file", created, error));
    EXPECT_EQ(error, (dir / "file").string() + " exists and is not a folder");
}

TEST(Folders, FreshFoldersAreDistinctAndPrivate) {
    test::ScratchDir dir;
    std::string error;
    const fs::path a = MakeFreshFolder(dir / "", "run-", error);
    const fs::path b = MakeFreshFolder(dir / "", "run-", error);
    ASSERT_FALSE(a.empty()) << error;
    ASSERT_FALSE(b.empty()) << error;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.filename().string().starts_with("run-"));
    EXPECT_TRUE(fs::is_empty(a));
    EXPECT_EQ(fs::status(a).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(MakeFreshFolder(dir / "missing", "run-", error).empty());
    EXPECT_NE(error.find("cannot create a folder in " + (dir / "missing").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace pendrel
