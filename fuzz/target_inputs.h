#pragma once
// What the bytes of each fuzz target's input mean, for the targets and the seed
// generator. Numbers are little-endian; "pages" is a page list (fuzz_input.h).
//
// page_record         one page (short input: padded with zeros).
// record_decoder      [u8 options][u8 catalog slot][u32 n][n bytes: a column layout
//                     file][pages]; the records of the first page are decoded.
// large_value         [u8 options][u8 n][n bytes: pointer or in-row root][pages].
// value_conversion    [u8 type][u8 scale][u8 options][u16 code page][value bytes].
// column_layout_file  a column layout file.
// recovery            a data file; when its size is one byte over whole pages, that
//                     last byte holds the run options.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "convert/data_conversion_types.h"
#include "engine/sql_version.h"

namespace pendrel::fuzz {

namespace decoder_input {
// Bits 0-1: the layout.
inline constexpr std::uint8_t kLayoutMask = 0x03;
inline constexpr std::uint8_t kCatalog2000 = 0;  // slot of the 2000 catalog's tables
inline constexpr std::uint8_t kCatalog2008 = 1;  // slot of the 2008 catalog's tables
inline constexpr std::uint8_t kUserTable = 2;    // the column layout file (3 as well)
// Bits 2-3: the session's version (VersionOf).
inline constexpr int kVersionShift = 2;
inline constexpr std::uint8_t kExporting = 0x10;
}  // namespace decoder_input

namespace large_value_input {
// Bits 0-1: the entry point.
inline constexpr std::uint8_t kEntryMask = 0x03;
inline constexpr std::uint8_t kReadLargeValue = 0;
inline constexpr std::uint8_t kLargeValueToFile = 1;
inline constexpr std::uint8_t kInRowRootToFile = 2;  // 3 as well
inline constexpr std::uint8_t kSql2000 = 0x04;
inline constexpr std::uint8_t kExporting = 0x08;
}  // namespace large_value_input

namespace conversion_input {
// Type byte: below the table's size an index into kTypeIds, otherwise the type id itself.
inline constexpr std::uint32_t kTypeIds[] = {
    typeids::kImage,     typeids::kText,         typeids::kUniqueIdentifier, typeids::kDate,
    typeids::kTime,      typeids::kDateTime2,    typeids::kDateTimeOffset,   typeids::kTinyInt,
    typeids::kSmallInt,  typeids::kInt,          typeids::kSmallDateTime,    typeids::kReal,
    typeids::kMoney,     typeids::kDateTime,     typeids::kFloat,            typeids::kSqlVariant,
    typeids::kNText,     typeids::kBit,          typeids::kDecimal,          typeids::kNumeric,
    typeids::kSmallMoney, typeids::kBigInt,      typeids::kHierarchyId,      typeids::kGeometry,
    typeids::kGeography, typeids::kVarBinary,    typeids::kVarChar,          typeids::kBinary,
    typeids::kChar,      typeids::kTimestamp,    typeids::kNVarChar,         typeids::kNChar,
    typeids::kXml,       typeids::kSysName,      typeids::kUnnamedBinary,
};
inline constexpr std::size_t kTypeCount = std::size(kTypeIds);
inline constexpr std::uint32_t TypeIdOf(std::uint8_t typeByte) {
    return typeByte < kTypeCount ? kTypeIds[typeByte] : typeByte;
}
inline constexpr std::uint8_t kDisplayMode = 0x01;
inline constexpr std::uint8_t kInFile = 0x02;  // the value is handed over as a scratch file
inline constexpr std::uint8_t kPlaceholder = 0x04;
}  // namespace conversion_input

namespace recovery_input {
inline constexpr std::uint8_t kAdvancedScan = 0x01;
inline constexpr std::uint8_t kStrictPageIds = 0x02;
// Bits 2-3: the version (VersionOf).
inline constexpr int kVersionShift = 2;
}  // namespace recovery_input

// Two option bits as a version: 0 detect it (for the record decoder: a layout after
// 2000), 1 2000, 2 2005, 3 2008.
inline constexpr SqlVersion VersionOf(std::uint8_t bits) {
    constexpr SqlVersion kVersions[] = {SqlVersion::AutoDetect, SqlVersion::Sql2000, SqlVersion::Sql2005,
                                        SqlVersion::Sql2008};
    return kVersions[bits & 3];
}
inline constexpr std::uint8_t VersionBits(SqlVersion version) {
    switch (version) {
        case SqlVersion::Sql2000: return 1;
        case SqlVersion::Sql2005: return 2;
        case SqlVersion::Sql2008: return 3;
        default: return 0;
    }
}

}  // namespace pendrel::fuzz
