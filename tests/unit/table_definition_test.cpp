// The CREATE TABLE text of a column layout: column lines, unnamed columns, identity,
// table names in both layouts, and names that hold brackets and apostrophes.
#include "export/table_definition.h"

#include <gtest/gtest.h>

#include <optional>

namespace pendrel {
namespace {

struct Column {
    std::u16string name;
    std::uint32_t type;
    std::uint32_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    IdentityPair identity{};
    std::uint32_t collation = 0;
    ComputedKind computed = ComputedKind::None;
};

CSysTableReader Layout(const std::vector<Column>& columns) {
    std::vector<ColumnDef> defs;
    std::vector<IdentityPair> identity;
    std::vector<std::int16_t> positions;
    for (const Column& c : columns) {
        defs.push_back({c.type, c.length, c.name, static_cast<std::uint32_t>(defs.size() + 1), c.precision, c.scale, 1,
                        c.collation, c.computed});
        identity.push_back(c.identity);
        positions.push_back(static_cast<std::int16_t>(defs.size()));
    }
    CSysTableReader layout;
    layout.DeclareColumns(u"T", defs, positions);
    layout.SetIdentityPairs(identity);
    return layout;
}

std::u16string Definition(const std::vector<Column>& columns, bool withoutIdentity = false) {
    return TableDefinitionText(Layout(columns), {u"", u"[dbo].[T]"}, withoutIdentity);
}

TEST(TableDefinition, TheExampleTableOfASchema) {
    const CSysTableReader layout = Layout({{u"Id", 56, 4, 10, 0, {"1", "1"}}, {u"", 167, 5}});
    const ScriptTableName name = TableNameForScripts({u"Sales", u"Orders"}, false);
    EXPECT_EQ(TableDefinitionText(layout, name, false),
              u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'Sales') "
              u"EXEC('CREATE SCHEMA [Sales] AUTHORIZATION [dbo]')\r\n"
              u" CREATE TABLE [Sales].[Orders]( [Id] [int]  IDENTITY(1,1) , [Rec_Column##0] [varchar](10) , )\r\n");
}

TEST(TableDefinition, ColumnLines) {
    const struct {
        std::vector<Column> columns;
        bool withoutIdentity;
        std::u16string list;
    } cases[] = {
        // Unnamed columns count from 0 among unnamed columns only.
        {{{u"", 56}, {u"A", 56}, {u"", 48}}, false, u" [Rec_Column##0] [int] , [A] [int] , [Rec_Column##1] [tinyint] ,"},
        {{{u"Id", 56, 4, 0, 0, {"7", "3"}}}, false, u" [Id] [int]  IDENTITY(7,3) ,"},
        {{{u"Id", 127, 8, 0, 0, {"-1", "-2"}}}, false, u" [Id] [bigint]  IDENTITY(-1,-2) ,"},
        // Wider than 32 bits: a bigint and a decimal identity keep every digit.
        {{{u"Id", 127, 8, 0, 0, {"10000000000", "5000000000"}}}, false,
         u" [Id] [bigint]  IDENTITY(10000000000,5000000000) ,"},
        {{{u"Id", 108, 17, 38, 0, {"12345678901234567890123", "1"}}}, false,
         u" [Id] [numeric](38, 0)  IDENTITY(12345678901234567890123,1) ,"},
        // A seed of 0 is a seed like any other; no pair is no identity, and the option
        // leaves every identity out.
        {{{u"Id", 56, 4, 0, 0, {"0", "1"}}}, false, u" [Id] [int]  IDENTITY(0,1) ,"},
        {{{u"Id", 56, 4, 0, 0, {}}}, false, u" [Id] [int] ,"},
        {{{u"Id", 56, 4, 0, 0, {"1", "1"}}}, true, u" [Id] [int] ,"},
        // The 16-bit length of the max types.
        {{{u"V", 167, 0xFFFF}, {u"N", 231, 0xFFFF}, {u"B", 165, 0xFFFF}}, false,
         u" [V] [varchar](max) , [N] [nvarchar](max) , [B] [varbinary](max) ,"},
        {{{u"D", 106, 9, 18, 4}, {u"S", 189, 8}}, false, u" [D] [decimal](18, 4) , [S] [timestamp] ,"},
        // A name cannot end its brackets early.
        {{{u"a]b", 56}, {u"c'd", 56}}, false, u" [a]]b] [int] , [c'd] [int] ,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Definition(c.columns, c.withoutIdentity), u" CREATE TABLE [dbo].[T](" + c.list + u" )\r\n") << c.list.size();
    }
}

// Computed columns are declared with their formula, stored ones PERSISTED; a formula
// the catalog lost leaves a plain column and a problem to log.
TEST(TableDefinition, ComputedColumns) {
    constexpr auto kComputed = ComputedKind::Computed;
    constexpr auto kPersisted = ComputedKind::Persisted;
    const CSysTableReader layout = Layout({{u"Id", 56, 4, 0, 0, {"1", "1"}},
                                           {u"FullName", 167, 101, 0, 0, {}, 0, kComputed},
                                           {u"Total", 60, 8, 0, 0, {}, 0, kPersisted},
                                           {u"Lost", 56, 4, 0, 0, {}, 0, kComputed},
                                           {u"Bare", 56, 4, 0, 0, {}, 0, kComputed}});
    const std::vector<std::optional<std::u16string>> definitions = {
        std::nullopt, u"([FirstName]+' '+[LastName])", u"([Price]*[Quantity])", std::nullopt, u"[Id]*2"};
    std::vector<std::u16string> problems;
    EXPECT_EQ(TableDefinitionText(layout, {u"", u"[dbo].[T]"}, false, definitions, &problems),
              u" CREATE TABLE [dbo].[T]( [Id] [int]  IDENTITY(1,1) , [FullName] AS ([FirstName]+' '+[LastName]) ,"
              u" [Total] AS ([Price]*[Quantity]) PERSISTED , [Lost] [int] , [Bare] AS ([Id]*2) , )\r\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(u"[Lost]"), std::u16string::npos);
    EXPECT_NE(problems[0].find(u"computed"), std::u16string::npos);
}

// char, varchar and text columns name their own collation; an id without a known
// name leaves the column without COLLATE and a problem to log. Other types never
// carry one, whatever the catalog holds.
TEST(TableDefinition, Collations) {
    const CSysTableReader layout = Layout({{u"Ten", 167, 50, 0, 0, {}, 53280},
                                           {u"Ma", 175, 10, 0, 0, {}, 872468488},
                                           {u"Ghi", 35, 16, 0, 0, {}, 53269},
                                           {u"Odd", 167, 20, 0, 0, {}, (31u | (26u << 11))},
                                           {u"N", 231, 40, 0, 0, {}, 53256},
                                           {u"Plain", 167, 20}});
    std::vector<std::u16string> problems;
    EXPECT_EQ(TableDefinitionText(layout, {u"", u"[T]"}, false, {}, &problems),
              u" CREATE TABLE [T]( [Ten] [varchar](50) COLLATE Vietnamese_CI_AS ,"
              u" [Ma] [char](10) COLLATE SQL_Latin1_General_CP1_CI_AS ,"
              u" [Ghi] [text] COLLATE Cyrillic_General_CI_AS , [Odd] [varchar](20) ,"
              u" [N] [nvarchar](20) , [Plain] [varchar](20) , )\r\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(u"[Odd]"), std::u16string::npos);
    EXPECT_NE(problems[0].find(u"53279"), std::u16string::npos);
}

TEST(TableDefinition, NoColumnsNoText) { EXPECT_EQ(Definition({}), u""); }

TEST(TableDefinition, TableNames) {
    const struct {
        QualifiedParts parts;
        bool sql2000;
        std::u16string schemaText;
        std::u16string name;
    } cases[] = {
        {{u"joe", u"Orders"}, true, u"", u"[Orders]"},
        {{u"dbo", u"Orders"}, true, u"", u"[dbo].[Orders]"},
        {{u"guest", u"Orders"}, false, u"", u"[guest].[Orders]"},
        {{u"", u"Orders"}, false, u"", u"[Orders]"},
        {{u"O'Neil", u"T"}, false,
         u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'O''Neil') "
         u"EXEC('CREATE SCHEMA [O''Neil] AUTHORIZATION [dbo]')\r\n",
         u"[O'Neil].[T]"},
        {{u"dbo", u"x]; DROP TABLE y; --"}, false, u"", u"[dbo].[x]]; DROP TABLE y; --]"},
        {{u"a]b", u"c"}, true, u"", u"[c]"},
    };
    for (const auto& c : cases) {
        const ScriptTableName name = TableNameForScripts(c.parts, c.sql2000);
        EXPECT_EQ(name.schemaText, c.schemaText) << c.name.size();
        EXPECT_EQ(name.name, c.name);
    }
}

TEST(TableDefinition, IdentityTable) {
    EXPECT_TRUE(HasIdentityColumn(Layout({{u"A", 56}, {u"B", 56, 4, 0, 0, {"5", "2"}}})));
    EXPECT_TRUE(HasIdentityColumn(Layout({{u"A", 56, 4, 0, 0, {"0", "1"}}, {u"B", 56}})));
    EXPECT_FALSE(HasIdentityColumn(Layout({{u"A", 56}, {u"B", 56}})));
    EXPECT_FALSE(HasIdentityColumn(Layout({})));
}

}  // namespace
}  // namespace pendrel
