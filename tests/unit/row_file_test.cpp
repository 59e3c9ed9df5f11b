#include "engine/row_file.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace pendrel {
namespace {

using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

const ITEM kAbc = ITEM::fromBytes(std::vector<std::uint8_t>{'a', 'b', 'c'});
const ITEM kEmpty = ITEM::fromBytes(std::vector<std::uint8_t>{});
const ITEM kMarked = [] {
    ITEM item = ITEM::fromText(u"<NULL>", 1);
    item.inFile = 1;
    return item;
}();

void WriteRow(CRowFile& file, const std::filesystem::path& path, const std::vector<ITEM>& row) {
    ASSERT_TRUE(file.OpenForAppend(path));
    file.BeginRow();
    for (const ITEM& item : row) file.WriteField(item);
    file.EndRow();
    file.Close();
}

std::vector<ITEM> ReadRow(const std::filesystem::path& path, const RowIndexEntry& entry, int fields) {
    CRowFile file;
    EXPECT_TRUE(file.OpenForRead(path));
    EXPECT_TRUE(file.Seek(entry.start));
    std::vector<ITEM> row;
    std::int64_t cursor = 0;
    for (int i = 0; i < fields; ++i) {
        auto item = file.ReadField(cursor, entry.length);
        if (!item) break;
        row.push_back(std::move(*item));
    }
    EXPECT_EQ(cursor, entry.length);
    return row;
}

TEST(CRowFile, WritesFieldRecordsAndReadsThemBackByCursor) {
    ScratchDir dir;
    const auto path = dir / "SysObjects.Dat";
    CRowFile file;
    WriteRow(file, path, {kAbc, kEmpty, kMarked});
    WriteRow(file, path, {kEmpty});

    // 12-byte headers: length, inFile, placeholder, null flag, 2 padding bytes; then the value bytes.
    const std::vector<std::uint8_t> expected = {
        3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c',                    //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                   //
        12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, '<', 0, 'N', 0, 'U', 0, 'L', 0, 'L', 0, '>', 0,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadAll(path), expected);

    ASSERT_EQ(file.RowIndex().size(), 2u);
    EXPECT_EQ(file.RowIndex()[0].start, 0u);
    EXPECT_EQ(file.RowIndex()[0].length, 51);
    EXPECT_EQ(file.RowIndex()[0].fieldCount, 3);
    EXPECT_EQ(file.RowIndex()[1].start, 51u);
    EXPECT_EQ(file.RowIndex()[1].length, 12);
    EXPECT_EQ(file.RowIndex()[1].fieldCount, 1);
    EXPECT_EQ(file.AppendPath(), path);

    EXPECT_EQ(ReadRow(path, file.RowIndex()[0], 3), (std::vector<ITEM>{kAbc, kEmpty, kMarked}));
    EXPECT_EQ(ReadRow(path, file.RowIndex()[1], 1), (std::vector<ITEM>{kEmpty}));
}

// A stored NULL and a stored text spelling the NULL marker have the same bytes:
// only the null flag (header byte 9) tells them apart, and it survives the file.
TEST(CRowFile, KeepsTheNullFlagApartFromTheMarkerText) {
    ScratchDir dir;
    const auto path = dir / "rows.Dat";
    const ITEM text = ITEM::fromText(u"<NULL>");
    CRowFile file;
    WriteRow(file, path, {ITEM::null(), text, kEmpty});
    EXPECT_EQ(ReadAll(path)[9], 1);
    EXPECT_EQ(ReadAll(path)[12 + 12 + 9], 0);
    const std::vector<ITEM> row = ReadRow(path, file.RowIndex()[0], 3);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_TRUE(row[0].isNull);
    EXPECT_FALSE(row[1].isNull);
    EXPECT_EQ(row[1].text(), u"<NULL>");
    EXPECT_TRUE(row[2].isEmptyValue());
    EXPECT_EQ(row, (std::vector<ITEM>{ITEM::null(), text, kEmpty}));
}

TEST(CRowFile, CursorAtTheRowEndReadsOnIntoTheNextRow) {
    ScratchDir dir;
    const auto path = dir / "rows.Dat";
    CRowFile file;
    WriteRow(file, path, {kEmpty});
    WriteRow(file, path, {kAbc});

    CRowFile reader;
    ASSERT_TRUE(reader.OpenForRead(path));
    std::int64_t cursor = 0;
    ASSERT_TRUE(reader.ReadField(cursor, 12));
    EXPECT_EQ(cursor, 12);
    EXPECT_EQ(reader.ReadField(cursor, 12), kAbc);  // cursor == row length: still reads
    EXPECT_FALSE(reader.ReadField(cursor, 12));     // cursor past the row length
}

TEST(CRowFile, AppendingToAnExistingFileContinuesAtItsEnd) {
    ScratchDir dir;
    const auto path = dir / "rows.Dat";
    WriteAll(path, std::vector<std::uint8_t>(40, 0x55));

    CRowFile file;
    WriteRow(file, path, {kAbc});
    WriteRow(file, path, {kEmpty, kAbc});
    EXPECT_EQ(file.OpenedSize(), 55u);
    ASSERT_EQ(file.RowIndex().size(), 2u);
    EXPECT_EQ(file.RowIndex()[0].start, 40u);
    EXPECT_EQ(file.RowIndex()[1].start, 55u);
    EXPECT_EQ(file.RowIndex()[1].length, 27);
    EXPECT_EQ(ReadRow(path, file.RowIndex()[1], 2), (std::vector<ITEM>{kEmpty, kAbc}));
    EXPECT_EQ(ReadAll(path).size(), 82u);
}

TEST(CRowFile, TruncatedFieldsReadAsNothing) {
    ScratchDir dir;
    const auto path = dir / "rows.Dat";
    // A header claiming 4 GB of value bytes, followed by 3 bytes.
    WriteAll(path, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    CRowFile file;
    ASSERT_TRUE(file.OpenForRead(path));
    std::int64_t cursor = 0;
    EXPECT_FALSE(file.ReadField(cursor, 100));
    EXPECT_EQ(cursor, 15);
    EXPECT_FALSE(file.ReadField(cursor, 100));  // fewer than 12 header bytes left

    WriteAll(path, {3, 0, 0, 0});
    CRowFile shortHeader;
    ASSERT_TRUE(shortHeader.OpenForRead(path));
    cursor = 0;
    EXPECT_FALSE(shortHeader.ReadField(cursor, 100));
    EXPECT_EQ(cursor, 4);

    EXPECT_FALSE(CRowFile().OpenForRead(dir / "missing.Dat"));
}

}  // namespace
}  // namespace pendrel
