#pragma once
// SQL Server type ids as stored in the catalogs, for the value converter and its callers.

#include <cstdint>

namespace pendrel::typeids {

inline constexpr std::uint32_t kImage = 34, kText = 35, kUniqueIdentifier = 36, kDate = 40, kTime = 41,
                               kDateTime2 = 42, kDateTimeOffset = 43, kTinyInt = 48, kSmallInt = 52, kInt = 56,
                               kSmallDateTime = 58, kReal = 59, kMoney = 60, kDateTime = 61, kFloat = 62,
                               kSqlVariant = 98, kNText = 99, kBit = 104, kDecimal = 106, kNumeric = 108,
                               kSmallMoney = 122, kBigInt = 127, kHierarchyId = 128, kGeometry = 129,
                               kGeography = 130, kVarBinary = 165, kVarChar = 167, kBinary = 173, kChar = 175,
                               kTimestamp = 189,
                               kClrUserType = 240, kNVarChar = 231, kNChar = 239, kXml = 241, kSysName = 256,
                               kUnnamedBinary = 257;

}  // namespace pendrel::typeids
