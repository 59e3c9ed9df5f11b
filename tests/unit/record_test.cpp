#include "engine/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "record_builder.h"

namespace pendrel {
namespace {

using test::EncodeRecord;
using test::PageWith;
using test::TestRecord;

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

TEST(CutRecord, CutsFixedPartBitmapAndVariableColumns) {
    TestRecord rec;
    rec.fixed = {1, 2, 3, 4};
    rec.columnCount = 3;
    rec.nullColumns = std::vector<int>{1, 3};  // bit 3 lies beyond C and does not count
    rec.vars = std::vector<test::TestVarColumn>{{{'a', 'b'}, false}, {{9, 8, 7, 6}, true}};
    const PageBuffer page = PageWith(EncodeRecord(rec), 200);

    const auto cut = CutRecord(page, 200);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->fixedEnd, 8);
    EXPECT_EQ(cut->columnCount, 3);
    EXPECT_FALSE(cut->isNull(0));
    EXPECT_TRUE(cut->isNull(1));
    EXPECT_FALSE(cut->isNull(2));
    EXPECT_FALSE(cut->isNull(3));
    ASSERT_EQ(cut->variableColumnCount(), 2u);
    // F(8) + C(2) + bitmap(1) + v(2) + 2 entries(4) = 17: column 1 starts there.
    EXPECT_EQ(cut->variableColumn(0).start, 17u);
    EXPECT_EQ(cut->variableColumn(0).end, 19u);
    EXPECT_FALSE(cut->variableColumn(0).complex);
    EXPECT_EQ(cut->variableColumn(1).start, 19u);
    EXPECT_EQ(cut->variableColumn(1).end, 23u);
    EXPECT_TRUE(cut->variableColumn(1).complex);

    EXPECT_EQ(Bytes(*FixedColumnBytes(page, *cut, 4, 4)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(VariableColumnValue(page, *cut, 1)->bytes), (std::vector<std::uint8_t>{'a', 'b'}));
    const auto second = VariableColumnValue(page, *cut, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(Bytes(second->bytes), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    EXPECT_TRUE(second->complex);
    EXPECT_FALSE(VariableColumnValue(page, *cut, 0));
    EXPECT_FALSE(VariableColumnValue(page, *cut, 3));
}

TEST(CutRecord, WithoutBitmapFlagNoColumnIsNull) {
    TestRecord rec;
    rec.fixed = {5, 5};
    rec.columnCount = 2;
    rec.nullColumns = std::vector<int>{0, 1};
    std::vector<std::uint8_t> bytes = EncodeRecord(rec);
    bytes[0] = 0x40;  // bitmap bytes are still there, but the status no longer announces them
    const PageBuffer page = PageWith(bytes, 96);

    const auto cut = CutRecord(page, 96);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->hasNullBitmap());
    EXPECT_FALSE(cut->isNull(0));
    EXPECT_FALSE(cut->isNull(1));
}

struct RefusedCase {
    std::string name;
    std::size_t r;
    std::function<void(std::vector<std::uint8_t>&)> damage;
};

TEST(CutRecord, RefusesBrokenRecords) {
    const auto setU16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
        storeLE<std::uint16_t>(b.data() + at, v);
    };
    const std::vector<RefusedCase> cases = {
        {"status B not 0", 96, [](auto& b) { b[1] = 1; }},
        {"F is 0", 96, [&](auto& b) { setU16(b, 2, 0); }},
        {"status A is 0", 96, [](auto& b) { b[0] = 0; }},
        {"r + F beyond the page", 8000, [&](auto& b) { setU16(b, 2, 193); }},
        {"column count at the last byte", 8000,
         [&](auto& b) {
             setU16(b, 2, 191);
             b.resize(192);
             b[0] = 0x40;  // no bitmap or variable part that would be refused on its own
             b[191] = 1;   // a column count of 1 if its second byte were read past the page
         }},
        {"column count 0", 96, [&](auto& b) { setU16(b, 8, 0); }},
        {"column count above 8192", 96, [&](auto& b) { setU16(b, 8, 8193); }},
        {"null bitmap past the page end", 8180, [&](auto& b) { setU16(b, 8, 200); }},
        {"forwarding stub", 96, [](auto& b) { b[0] = 0x34; }},
        {"ghost index record", 96, [](auto& b) { b[0] = 0x3A; }},
        {"ghost data record (a deleted row)", 96, [](auto& b) { b[0] = 0x3C; }},
        {"ghost version record", 96, [](auto& b) { b[0] = 0x3E; }},
    };
    for (const RefusedCase& c : cases) {
        TestRecord rec;
        rec.fixed = {1, 2, 3, 4};  // F = 8, C at 8
        rec.columnCount = 2;
        rec.nullColumns = std::vector<int>{};
        std::vector<std::uint8_t> bytes = EncodeRecord(rec);
        ASSERT_TRUE(CutRecord(PageWith(bytes, c.r), static_cast<std::uint16_t>(c.r))) << c.name;
        c.damage(bytes);
        const test::GuardedPage page(PageWith(bytes, c.r));
        EXPECT_FALSE(CutRecord(page.view(), static_cast<std::uint16_t>(c.r))) << c.name;
    }
    // A forwarded record is the row at its new place.
    TestRecord forwarded;
    forwarded.fixed = {1, 2, 3, 4};
    forwarded.columnCount = 2;
    forwarded.nullColumns = std::vector<int>{};
    std::vector<std::uint8_t> forwardedBytes = EncodeRecord(forwarded);
    forwardedBytes[0] = 0x32;
    EXPECT_TRUE(CutRecord(PageWith(forwardedBytes, 96), 96));
    // A record whose four header bytes do not fit before the page end.
    EXPECT_FALSE(CutRecord(PageWith({0x10, 0, 4, 0}, 8189), 8189));
}

TEST(CutRecord, VariablePartIsCutAtThePageEnd) {
    // Five end-offset entries announced; the first ends at byte 8190, the second would
    // straddle the page end.
    const std::vector<std::uint8_t> tail = {0x20, 0, 9, 0, 1, 1, 1, 1, 1, 1, 0, 5, 0, 30, 0, 40};
    PageBuffer page = PageWith(tail, kPageSize - tail.size());
    auto cut = CutRecord(page, static_cast<std::uint16_t>(kPageSize - tail.size()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->storedVariableCount, 5);
    EXPECT_EQ(cut->variableColumnCount(), 1u);

    // The variable column count itself would straddle the page end: no variable columns.
    const std::vector<std::uint8_t> shortTail = {0x20, 0, 8, 0, 1, 1, 1, 1, 1, 0, 7};
    const test::GuardedPage guarded(PageWith(shortTail, kPageSize - shortTail.size()));
    cut = CutRecord(guarded.view(), static_cast<std::uint16_t>(kPageSize - shortTail.size()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->storedVariableCount, 0);
    EXPECT_EQ(cut->variableColumnCount(), 0u);
}

TEST(CutRecord, DamagedVariableCountIsCutToTheEntriesInThePage) {
    // v = 65535 at the start of the page body: about 4000 entries fit before the page
    // end, and the cut keeps those only.
    const std::vector<std::uint8_t> record = {0x20, 0, 4, 0, 1, 0, 0xFF, 0xFF};
    PageBuffer page = PageWith(record, kPageHeaderSize);
    storeLE<std::uint16_t>(page.data() + kPageSize - 4, 0x0010);
    storeLE<std::uint16_t>(page.data() + kPageSize - 2, 0x9234);  // complex, ends at 0x1234
    const auto cut = CutRecord(page, static_cast<std::uint16_t>(kPageHeaderSize));
    ASSERT_TRUE(cut);
    const std::size_t fitting = (kPageSize - kPageHeaderSize - record.size()) / 2;
    EXPECT_EQ(cut->storedVariableCount, 0xFFFF);
    ASSERT_EQ(cut->variableColumnCount(), fitting);
    // The first column still starts past all 65535 stored entries.
    EXPECT_EQ(cut->variableColumn(0).start, record.size() + 2u * 0xFFFF);
    // The last column is the one whose entry takes the page's last two bytes.
    const VariableColumn last = cut->variableColumn(fitting - 1);
    EXPECT_EQ(last.start, 0x0010u);
    EXPECT_EQ(last.end, 0x1234u);
    EXPECT_TRUE(last.complex);
}

TEST(CutRecord, ValuesThatWouldPassThePageEndAreNotRead) {
    TestRecord rec;
    rec.fixed = {1, 2, 3, 4, 5, 6, 7, 8};
    rec.vars = std::vector<test::TestVarColumn>{{{'x'}, false}, {{}, false}};
    std::vector<std::uint8_t> bytes = EncodeRecord(rec);
    const std::size_t r = 8000;
    storeLE<std::uint16_t>(bytes.data() + 16, 300);  // column 1 ends 300 bytes into the record
    const PageBuffer page = PageWith(bytes, r);
    const auto cut = CutRecord(page, r);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(FixedColumnBytes(page, *cut, 4, 8));
    EXPECT_FALSE(FixedColumnBytes(page, *cut, 4, 189));  // 8004 + 189 > 8192
    EXPECT_FALSE(FixedColumnBytes(page, *cut, 192, 0));  // starts at 8192
    EXPECT_FALSE(VariableColumnValue(page, *cut, 1));    // r + e = 8300
    EXPECT_FALSE(VariableColumnValue(page, *cut, 2));    // starts at 300, ends at 21: s > e
}

TEST(CutRecord, EmptyVariableValueIsAValueOfNoBytes) {
    TestRecord rec;
    rec.fixed = {1, 2, 3, 4};
    rec.vars = std::vector<test::TestVarColumn>{{{}, false}, {{'z'}, false}};
    const PageBuffer page = PageWith(EncodeRecord(rec), 500);
    const auto cut = CutRecord(page, 500);
    ASSERT_TRUE(cut);
    const auto empty = VariableColumnValue(page, *cut, 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes.empty());
    ASSERT_TRUE(VariableColumnValue(page, *cut, 2));
    EXPECT_EQ(VariableColumnValue(page, *cut, 2)->bytes.size(), 1u);
}

}  // namespace
}  // namespace pendrel
