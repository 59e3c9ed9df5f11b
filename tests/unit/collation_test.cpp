#include "convert/collation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pendrel {
namespace {

constexpr std::uint32_t Windows(std::uint32_t family, std::uint32_t variant) { return family | (variant << 11); }
constexpr std::uint32_t Sql(std::uint32_t sortOrder, std::uint32_t windows) { return (sortOrder << 24) | windows; }

struct CollationCase {
    const char* name;
    std::uint32_t collationId;
    std::uint32_t codePage;
};

void PrintTo(const CollationCase& c, std::ostream* os) { *os << c.name; }

class CollationCodePage : public ::testing::TestWithParam<CollationCase> {};

TEST_P(CollationCodePage, Maps) { EXPECT_EQ(CodePageFromCollation(GetParam().collationId), GetParam().codePage); }

const CollationCase kCollationCases[] = {
    // The documented examples.
    {"Latin1GeneralCiAs", 53256, 1252},
    {"SortOrder30", 0x1E000808, 437},
    {"Family53HasNoAnsiCodePage", 0x20035, 0},

    // SQL collations by sort order.
    {"SqlLatin1General", Sql(52, 53256), 1252},
    {"SqlSortOrder34", Sql(34, 0x808), 437},
    {"SqlSortOrder49", Sql(49, 0x808), 850},
    {"SqlSortOrder61", Sql(61, 0x808), 850},
    {"SqlSortOrder217", Sql(217, 0x808), 1252},
    {"SqlSortOrder96", Sql(96, 0x804), 1250},
    {"SqlSortOrder105", Sql(105, 0x815), 1251},
    {"SqlSortOrder124", Sql(124, 0x807), 1253},
    {"SqlSortOrder123Unknown", Sql(123, 0x807), 0},
    {"SqlSortOrder130", Sql(130, 0x81A), 1254},
    {"SqlSortOrder138", Sql(138, 0x80C), 1255},
    {"SqlSortOrder146", Sql(146, 0x801), 1256},
    {"SqlSortOrder160", Sql(160, 0x81D), 1257},
    {"SqlSortOrder35Unknown", Sql(35, 0x808), 0},

    // Windows collation families.
    {"Arabic", Windows(1, 26), 1256},
    {"ChineseTaiwan", Windows(3, 0), 950},
    {"Czech", Windows(4, 1), 1250},
    {"Greek", Windows(7, 2), 1253},
    {"Hebrew", Windows(12, 32), 1255},
    {"Japanese", Windows(16, 26), 932},
    {"Korean", Windows(17, 26), 949},
    {"Cyrillic", Windows(21, 26), 1251},
    {"Thai", Windows(25, 26), 874},
    {"Turkish", Windows(26, 26), 1254},
    {"Baltic", Windows(29, 26), 1257},
    {"Vietnamese", Windows(32, 26), 1258},
    {"ChinesePrc", Windows(36, 26), 936},
    {"Family48Version100", Windows(48, 64 + 26), 932},
    {"Family64Version100", Windows(64, 65), 949},
    {"Family62LastVariant", Windows(62, 96), 950},
    {"Family50", Windows(50, 66), 936},

    // Only the 18 variant numbers of each family range exist.
    {"OddVariantAbove1", Windows(8, 3), 0},
    {"VariantAbove32", Windows(8, 34), 0},
    {"OldFamilyNewVariant", Windows(8, 64), 0},
    {"NewFamilyOldVariant", Windows(48, 26), 0},
    {"NewFamilyOddVariant", Windows(48, 67), 0},
    {"NewFamilyVariantAbove96", Windows(48, 98), 0},
    {"UnlistedFamily", Windows(2, 0), 0},
    {"FamilyZero", 0, 0},

    // The _100 collations keep the family's code page; later kinds are not known.
    {"Latin1General100CiAs", 315400, 1252},
    {"Latin1General100CiAsSc", 315656, 1252},
    {"Vietnamese100CiAs", 315424, 1258},
    {"JapaneseXjis140", 447304, 0},
};

INSTANTIATE_TEST_SUITE_P(Collations, CollationCodePage, ::testing::ValuesIn(kCollationCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Ids as COLLATIONPROPERTY(name, 'CollationID') reports them.
TEST(CollationName, KnownIds) {
    const struct {
        std::uint32_t id;
        const char* name;
    } cases[] = {
        {53256, "Latin1_General_CI_AS"},
        {49160, "Latin1_General_CS_AS"},
        {8, "Latin1_General_CS_AS_KS_WS"},
        {65544, "Latin1_General_BIN"},
        {2056, "Latin1_General_BIN2"},
        {20481, "Arabic_CI_AS_WS"},
        {61461, "Cyrillic_General_CI_AI"},
        {53269, "Cyrillic_General_CI_AS"},
        {53280, "Vietnamese_CI_AS"},
        {53251, "Chinese_Taiwan_Stroke_CI_AS"},
        {53284, "Chinese_PRC_CI_AS"},
        {184368, "Japanese_90_CI_AS"},
        {131134, "Chinese_Hong_Kong_Stroke_90_CS_AS_KS_WS"},
        {315400, "Latin1_General_100_CI_AS"},
        {315656, "Latin1_General_100_CI_AS_SC"},
        {327744, "Korean_100_BIN"},
        {262499, "Azeri_Latin_100_CS_AS_KS_WS_SC"},
        {315424, "Vietnamese_100_CI_AS"},
        {872468488, "SQL_Latin1_General_CP1_CI_AS"},
        {855687176, "SQL_Latin1_General_CP1_CS_AS"},
        {1778438152, "SQL_Latin1_General_CP1251_CI_AS"},
        {1409339396, "SQL_Czech_CP1250_CI_AS"},
        {2617298973u, "SQL_Estonian_CP1257_CI_AS"},
        {2181091354u, "SQL_Latin1_General_CP1254_CI_AS"},
        {3523264520u, "SQL_EBCDIC037_CP1_CS_AS"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> name = CollationName(c.id);
        ASSERT_TRUE(name.has_value()) << c.id;
        EXPECT_EQ(*name, c.name) << c.id;
    }
}

TEST(CollationName, UnknownIdsHaveNoName) {
    const std::uint32_t cases[] = {
        0,                      // no collation
        Windows(31, 26),        // a family this table does not name
        Windows(8, 3),          // an odd comparison style
        Windows(48, 26),        // a _90 family without its version
        Windows(8, 64),         // an original family with the _90 version
        Windows(8, 26) | 0x100, // _SC on a version-0 collation
        447304,                 // Japanese_XJIS_140_CI_AS: a later kind
        Sql(80, 0x808),         // the 1250 binary sort order has no SQL_ name
        Sql(250, 0x808),        // no such sort order
    };
    for (const std::uint32_t id : cases) EXPECT_FALSE(CollationName(id).has_value()) << id;
}

}  // namespace
}  // namespace pendrel
