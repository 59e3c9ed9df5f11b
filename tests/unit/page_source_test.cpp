#include "engine/page_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "scratch_dir.h"

namespace pendrel {
namespace {

// A file of `pages` whole pages: each byte of page p is (p * 31 + seed), then a
// partial page of 100 bytes that no read may return.
std::filesystem::path WritePages(const test::ScratchDir& dir, const std::string& name, std::uint32_t pages,
                                 std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(std::size_t{pages} * kPageSize + 100, 0xEE);
    for (std::uint32_t p = 0; p < pages; ++p) {
        std::fill_n(bytes.begin() + std::size_t{p} * kPageSize, kPageSize, static_cast<std::uint8_t>(p * 31 + seed));
    }
    const std::filesystem::path path = dir / name;
    test::WriteAll(path, bytes);
    return path;
}

bool IsPage(const PageBuffer& page, std::uint32_t number, std::uint8_t seed) {
    const auto expected = static_cast<std::uint8_t>(number * 31 + seed);
    return std::all_of(page.begin(), page.end(), [expected](std::uint8_t b) { return b == expected; });
}

// Pages read again come from the recent ones: whatever the order, with more pages
// visited than are kept, every read gives the page asked for, and a page the file
// does not hold whole still fails (and is not kept as read).
TEST(PageSource, PagesReadAgainAreThePagesAskedFor) {
    test::ScratchDir dir;
    constexpr std::uint32_t kPages = 3 * RecentPages::kPages;
    CFile64 file;
    ASSERT_TRUE(file.Open(WritePages(dir, "a.mdf", kPages, 5), CFile64::OpenMode::SourceReadOnly));
    PageSource source(file);
    ASSERT_TRUE(source.Arrange());
    std::mt19937 random(7);
    // Mostly near the last pages read, with jumps across the file and past its end.
    std::uint32_t at = 0;
    for (int read = 0; read < 4000; ++read) {
        const std::uint32_t step = random() % 8;
        at = step == 0 ? random() % (kPages + 2) : (at + step - 3 + kPages) % kPages;
        PageBuffer page;
        page.fill(0);
        if (at >= kPages) {
            EXPECT_FALSE(source.ReadPage(at, page)) << at;
            EXPECT_FALSE(source.ReadPage(at, page)) << "again " << at;
            continue;
        }
        ASSERT_TRUE(source.ReadPage(at, page)) << at;
        ASSERT_TRUE(IsPage(page, at, 5)) << "read " << read << " page " << at;
    }
    EXPECT_FALSE(source.ReadPage(kNoPage, *std::make_unique<PageBuffer>()));
}

// Another primary file (the session's next recovery) and a secondary file arranged
// after it are read from their files, not from pages kept from before.
TEST(PageSource, ReopenedAndAddedFilesAreReadAfresh) {
    test::ScratchDir dir;
    CFile64 primary;
    ASSERT_TRUE(primary.Open(WritePages(dir, "a.mdf", 4, 1), CFile64::OpenMode::SourceReadOnly));
    PageSource source(primary);
    ASSERT_TRUE(source.Arrange());
    PageBuffer page;
    for (std::uint32_t p = 0; p < 4; ++p) ASSERT_TRUE(source.ReadPage(p, page));
    EXPECT_EQ(source.TotalSize(), 4 * kPageSize + 100);

    // As a session opens its next files: the old ones go first.
    source.ClearSecondaries();
    primary.Close();
    ASSERT_TRUE(primary.Open(WritePages(dir, "b.mdf", 6, 2), CFile64::OpenMode::SourceReadOnly));
    CFile64 secondary;
    ASSERT_TRUE(secondary.Open(WritePages(dir, "b.ndf", 3, 9), CFile64::OpenMode::SourceReadOnly));
    source.AddSecondary(3, dir / "b.ndf", std::move(secondary));
    ASSERT_TRUE(source.Arrange());
    EXPECT_EQ(source.TotalSize(), 9 * kPageSize + 200);
    for (std::uint32_t p = 0; p < 6; ++p) {
        ASSERT_TRUE(source.ReadPage(p, page));
        EXPECT_TRUE(IsPage(page, p, 2)) << p;
    }
    // Page id 0 is a pointer's "no page": the secondary's pages from 1 on.
    for (std::uint32_t p = 1; p < 3; ++p) {
        ASSERT_TRUE(source.ReadPage(source.Number(3, p), page));
        EXPECT_TRUE(IsPage(page, p, 9)) << p;
    }
}

}  // namespace
}  // namespace pendrel
