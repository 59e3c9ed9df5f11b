// The test's own value reader against hand-made stored bytes (from the public
// descriptions of the on-disk formats) and the texts that must read back to them,
// so that the corpus comparison rests on a reader that is itself checked.
#include <gtest/gtest.h>

#include <vector>

#include "raw_values.h"

namespace pendrel::testing {
namespace {

struct Case {
    const char* what;
    RawColumnType type;
    std::vector<std::uint8_t> stored;
    const char* readsBack;     // a text that loads back to exactly the stored value
    const char* doesNotRead;   // a text that is near but not the value
};

TEST(RawValues, StoredBytesAndTheirTextsMeetOnOneKey) {
    const std::vector<Case> cases = {
        {"smallint -2", {52, 2}, {0xFE, 0xFF}, "-2", "65534"},
        {"money 2.5 (little-endian ten-thousandths)", {60, 8}, {0xA8, 0x61, 0, 0, 0, 0, 0, 0}, "2.5000", "2.5001"},
        {"smallmoney -1", {122, 4}, {0xF0, 0xD8, 0xFF, 0xFF}, "-1.0000", "1.0000"},
        {"decimal(5,2) -123.45", {106, 5, 2}, {0, 0x39, 0x30, 0, 0}, "-123.45", "-12345"},
        {"decimal(38,0) 10^20", {106, 17, 0}, {1, 0, 0, 0x10, 0x63, 0x2D, 0x5E, 0xC7, 0x6B, 5, 0, 0, 0, 0, 0, 0, 0},
         "100000000000000000000", "99999999999999999999"},
        {"float 0.1", {62, 8}, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, "0.1", "0.10000000000000002"},
        {"real 1e-7", {59, 4}, {0x95, 0xBF, 0xD6, 0x33}, "1e-07", "0.000000"},
        {"datetime 1900-01-01 00:00:00 + 1 tick", {61, 8}, {1, 0, 0, 0, 0, 0, 0, 0}, "1900-01-01T00:00:00.003",
         "1900-01-01T00:00:00.000"},
        {"datetime needs the T", {61, 8}, {2, 0, 0, 0, 1, 0, 0, 0}, "1900-01-02T00:00:00.007", "1900-01-02 00:00:00.007"},
        {"smalldatetime 1900-01-02 00:01", {58, 4}, {1, 0, 1, 0}, "1900-01-02T00:01:00", "1900-01-02T00:00:00"},
        {"date 0001-01-02", {40, 3}, {1, 0, 0}, "0001-01-02", "0001-01-01"},
        {"time(7) 00:00:00.0000001", {41, 5, 7}, {1, 0, 0, 0, 0}, "00:00:00.0000001", "00:00:00"},
        {"datetimeoffset(0) 02:00 UTC at +01:00", {43, 8, 0}, {0x20, 0x1C, 0, 0, 0, 0, 60, 0},
         "0001-01-01T03:00:00+01:00", "0001-01-01T02:00:00+01:00"},
        {"uniqueidentifier", {36, 16}, {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         "00112233-4455-6677-8899-aabbccddeeff", "33221100-5544-7766-8899-AABBCCDDEEFF"},
        {"varbinary", {165, 0}, {0x00, 0xAB}, "0x00AB", "0xAB"},
        {"empty varbinary", {165, 0}, {}, "0x", "NULL"},
        {"varchar 1252", {167, 0, 0, 1252}, {'M', 0xFC, 'n'}, "M\xC3\xBCn", "M?n"},
        {"varchar 1251", {167, 0, 0, 1251}, {0xCF, 0xF0}, "\xD0\x9F\xD1\x80", "\xC3\x8F\xC3\xB0"},
        {"empty varchar", {167, 0, 0, 1252}, {}, "", "NULL"},
        {"nvarchar", {231, 0}, {0x3A, 0x04}, "\xD0\xBA", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto key = StoredValueKey(c.type, c.stored);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, WrittenValueKey(c.type, c.readsBack));
        EXPECT_NE(*key, WrittenValueKey(c.type, c.doesNotRead));
    }
}

TEST(RawValues, BytesThatMakeNoValueAreNotKeyed) {
    EXPECT_FALSE(StoredValueKey({56, 4}, std::vector<std::uint8_t>{1, 2}).has_value());
    EXPECT_FALSE(StoredValueKey({106, 5, 2}, std::vector<std::uint8_t>{7, 0, 0, 0, 0}).has_value());  // sign byte
    EXPECT_FALSE(StoredValueKey({231, 0}, std::vector<std::uint8_t>{0x41}).has_value());              // odd UTF-16
    EXPECT_EQ(WrittenValueKey({56, 4}, "12x"), "unreadable:12x");
}

}  // namespace
}  // namespace pendrel::testing
