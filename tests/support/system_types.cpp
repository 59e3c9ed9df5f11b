/*
 * Holds one fixed table of built-in types and the test for whether a catalog layout has a given
 * type. The table covers all layouts at once, so a caller that builds one catalog filters the
 * entries with typeExistsIn.
 */
#include "tests/support/system_types.h"

namespace pendrel::testsupport {
namespace {

using L = CatalogLayout;

// Rows are in ascending id order. The id differs from the stored type where types share storage:
// hierarchyid, geometry and geography all store as 240, and sysname stores as nvarchar (231).
// Lengths are in bytes, so sysname's 256 is 128 characters; -1 means no fixed maximum.
constexpr SystemType kTypes[] = {
    {"image", 34, 34, 16, 0, 0, false, L::Sql2000},
    {"text", 35, 35, 16, 0, 0, true, L::Sql2000},
    {"uniqueidentifier", 36, 36, 16, 0, 0, false, L::Sql2000},
    {"date", 40, 40, 3, 10, 0, false, L::Sql2008},
    {"time", 41, 41, 5, 16, 7, false, L::Sql2008},
    {"datetime2", 42, 42, 8, 27, 7, false, L::Sql2008},
    {"datetimeoffset", 43, 43, 10, 34, 7, false, L::Sql2008},
    {"tinyint", 48, 48, 1, 3, 0, false, L::Sql2000},
    {"smallint", 52, 52, 2, 5, 0, false, L::Sql2000},
    {"int", 56, 56, 4, 10, 0, false, L::Sql2000},
    {"smalldatetime", 58, 58, 4, 16, 0, false, L::Sql2000},
    {"real", 59, 59, 4, 24, 0, false, L::Sql2000},
    {"money", 60, 60, 8, 19, 4, false, L::Sql2000},
    {"datetime", 61, 61, 8, 23, 3, false, L::Sql2000},
    {"float", 62, 62, 8, 53, 0, false, L::Sql2000},
    {"sql_variant", 98, 98, 8016, 0, 0, false, L::Sql2000},
    {"ntext", 99, 99, 16, 0, 0, true, L::Sql2000},
    {"bit", 104, 104, 1, 1, 0, false, L::Sql2000},
    {"decimal", 106, 106, 17, 38, 38, false, L::Sql2000},
    {"numeric", 108, 108, 17, 38, 38, false, L::Sql2000},
    {"smallmoney", 122, 122, 4, 10, 4, false, L::Sql2000},
    {"bigint", 127, 127, 8, 19, 0, false, L::Sql2000},
    {"hierarchyid", 128, 240, 892, 0, 0, false, L::Sql2008},
    {"geometry", 129, 240, -1, 0, 0, false, L::Sql2008},
    {"geography", 130, 240, -1, 0, 0, false, L::Sql2008},
    {"varbinary", 165, 165, 8000, 0, 0, false, L::Sql2000},
    {"varchar", 167, 167, 8000, 0, 0, true, L::Sql2000},
    {"binary", 173, 173, 8000, 0, 0, false, L::Sql2000},
    {"char", 175, 175, 8000, 0, 0, true, L::Sql2000},
    {"timestamp", 189, 189, 8, 0, 0, false, L::Sql2000},
    {"nvarchar", 231, 231, 8000, 0, 0, true, L::Sql2000},
    {"nchar", 239, 239, 8000, 0, 0, true, L::Sql2000},
    {"xml", 241, 241, -1, 0, 0, false, L::Sql2005},
    {"sysname", 256, 231, 256, 0, 0, true, L::Sql2000},
};

}  // namespace

// The span views static storage and stays valid for the whole run.
std::span<const SystemType> systemTypes() { return kTypes; }

// Compares enumerator values, so CatalogLayout must list its layouts from oldest to newest.
// Sql2005 then admits xml but not date.
bool typeExistsIn(const SystemType& type, CatalogLayout layout) {
    return static_cast<int>(type.since) <= static_cast<int>(layout);
}

}  // namespace pendrel::testsupport
