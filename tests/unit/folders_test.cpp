// Removing a folder of temporary files never reaches through a symbolic link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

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

namespace pendrel {
namespace {

namespace fs = std::filesystem;

fs::perms Mode(const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::mask; }

TEST(MakePrivateFolder, MakesAnEmptyFolderOfThisUserOnly) {
    test::ScratchDir dir;
    std::string error;
    const fs::path fresh = dir / "VantorTempData";
    ASSERT_TRUE(MakePrivateFolder(fresh, error)) << error;
    EXPECT_EQ(Mode(fresh), fs::perms::owner_all);

    // An earlier run's folder of this user is emptied, and made private again.
    std::ofstream(fresh / "old.dat") << "old";
    fs::permissions(fresh, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(MakePrivateFolder(fresh, error)) << error;
    EXPECT_TRUE(fs::is_empty(fresh));
    EXPECT_EQ(Mode(fresh), fs::perms::owner_all);

    // A missing parent is not made.
    EXPECT_FALSE(MakePrivateFolder(dir / "missing" / "VantorTempData", error));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// What another local user could plant where the working folder goes: each is
// refused, and neither the plant nor what it points to is touched.
TEST(MakePrivateFolder, RefusesALinkAFileAndAnotherUsersFolder) {
    test::ScratchDir dir;
    const fs::path target = dir / "attacker";
    fs::create_directory(target);
    std::ofstream(target / "keep.txt") << "keep";

    const fs::path link = dir / "link" / "VantorTempData";
    fs::create_directory(dir / "link");
    fs::create_directory_symlink(target, link);
    const fs::path dangling = dir / "dangling" / "VantorTempData";
    fs::create_directory(dir / "dangling");
    fs::create_directory_symlink(dir / "nowhere", dangling);
    const fs::path file = dir / "file" / "VantorTempData";
    fs::create_directory(dir / "file");
    std::ofstream(file) << "a file";

    std::string error;
    EXPECT_FALSE(MakePrivateFolder(link, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target / "keep.txt"));
    error.clear();
    EXPECT_FALSE(MakePrivateFolder(dangling, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    error.clear();
    EXPECT_FALSE(MakePrivateFolder(file, error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(file));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const fs::path foreign = dir / "foreign" / "VantorTempData";
    fs::create_directories(foreign);
    std::ofstream(foreign / "theirs.txt") << "theirs";
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);  // nobody
    error.clear();
    EXPECT_FALSE(MakePrivateFolder(foreign, error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(foreign / "theirs.txt"));
}

// The proposed parent: $TMPDIR, else $XDG_RUNTIME_DIR, else ~/.cache/pendrel, made
// private when missing. A variable naming no folder is passed over.
TEST(DefaultTemporaryParent, PrefersTheUsersOwnFolders) {
    test::ScratchDir dir;
    const fs::path tmpdir = dir / "tmpdir";
    const fs::path runtime = dir / "runtime";
    const fs::path home = dir / "home";
    fs::create_directories(tmpdir);
    fs::create_directories(runtime);
    fs::create_directories(home);

    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    const struct {
        const char* tmpdir;
        const char* runtime;
        fs::path expected;
    } cases[] = {
        {"tmpdir", "runtime", tmpdir},
        {nullptr, "runtime", runtime},
        {"", "runtime", runtime},
        {"missing", "runtime", runtime},
        {nullptr, nullptr, home / ".cache" / "pendrel"},
        {nullptr, "missing", home / ".cache" / "pendrel"},
    };
    ::setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        const auto set = [&dir](const char* name, const char* leaf) {
            if (leaf == nullptr) {
                ::unsetenv(name);
            } else {
                ::setenv(name, *leaf == '\0' ? "" : (dir / leaf).c_str(), 1);
            }
        };
        set("TMPDIR", c.tmpdir);
        set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(DefaultTemporaryParent(), c.expected) << (c.tmpdir ? c.tmpdir : "-") << ' '
                                                        << (c.runtime ? c.runtime : "-");
    }
    EXPECT_EQ(Mode(home / ".cache" / "pendrel"), fs::perms::owner_all);
    for (const Saved& s : saved) {
        if (s.value) {
            ::setenv(s.name, s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name);
        }
    }
}

}  // namespace
}  // namespace pendrel
