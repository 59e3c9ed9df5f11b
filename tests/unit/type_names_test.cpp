#include "export/type_names.h"

#include <gtest/gtest.h>

#include "export/schema_script.h"
#include "export/sql_quoting.h"

namespace pendrel {
namespace {

TEST(TypeNames, BracketedAndPlainNames) {
    const struct {
        std::uint32_t type;
        std::int32_t length;
        std::uint8_t precision, scale;
        std::u16string_view bracketed, plain;
    } cases[] = {
        {167, 3, 0, 0, u"[varchar](10) ", u"varchar(3) "},
        {167, -1, 0, 0, u"[varchar](max) ", u"varchar(max) "},
        {231, 8, 0, 0, u"[nvarchar](10) ", u"nvarchar(4) "},
        {231, 100, 0, 0, u"[nvarchar](50) ", u"nvarchar(50) "},
        {239, 8, 0, 0, u"[nchar](4) ", u"nchar(4) "},
        {106, 9, 18, 4, u"[decimal](18, 4) ", u"decimal(18, 4) "},
        {41, 5, 0, 7, u"[time](7) ", u"int "},
        {43, 10, 0, 3, u"[datetimeoffset](3) ", u"int "},
        {165, -1, 0, 0, u"[varbinary](max) ", u"varbinary(max) "},
        {173, 12, 0, 0, u"[binary](12) ", u"binary(12) "},
        {130, 0, 0, 0, u"[geography] ", u"int "},
        {189, 8, 0, 0, u"[timestamp] ", u"timestamp "},
        {999, 4, 0, 0, u"[int] ", u"int "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BracketedTypeName(c.type, c.length, c.precision, c.scale), c.bracketed) << c.type;
        EXPECT_EQ(PlainTypeName(c.type, c.length, c.precision, c.scale), c.plain) << c.type;
    }
}

TEST(SchemaScript, StandardSchemasNeedNoStatementAndNamesAreQuotedSafely) {
    EXPECT_EQ(SchemaScript(u"dbo", false).text, u"");
    EXPECT_FALSE(SchemaScript(u"INFORMATION_SCHEMA", true).dropOwner);
    const SchemaText joe2000 = SchemaScript(u"joe", true);
    EXPECT_TRUE(joe2000.dropOwner);
    EXPECT_EQ(joe2000.text, u"");
    EXPECT_EQ(SchemaScript(u"Sales", false).text,
              u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'Sales') "
              u"EXEC('CREATE SCHEMA [Sales] AUTHORIZATION [dbo]')\r\n");
    EXPECT_EQ(SchemaScript(u"O'Neil]x", false).text,
              u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'O''Neil]x') "
              u"EXEC('CREATE SCHEMA [O''Neil]]x] AUTHORIZATION [dbo]')\r\n");
}

TEST(SqlQuoting, NamesAndLiterals) {
    EXPECT_EQ(QuoteIdentifier(u"a]b"), u"[a]]b]");
    EXPECT_EQ(QuoteLiteral(u"it's"), u"'it''s'");
    EXPECT_EQ(SplitQualifiedName(u"dbo.a.b").owner, u"dbo");
    EXPECT_EQ(SplitQualifiedName(u"dbo.a.b").name, u"a.b");
    EXPECT_EQ(SplitQualifiedName(u"plain").owner, u"");
}

}  // namespace
}  // namespace pendrel
