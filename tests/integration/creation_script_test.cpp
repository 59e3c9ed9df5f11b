// The reader of creation scripts that the corpus comparisons rely on.
#include "creation_script.h"

#include <gtest/gtest.h>

namespace pendrel::testing {
namespace {

TEST(CreationScript, BatchesEndAtGoLinesOutsideCommentsAndStrings) {
    const std::string script =
        "CREATE VIEW v AS SELECT 1\r\nGO\r\n/* a comment\r\nGO\r\n*/ SELECT 'x\r\ngo\r\n'\r\n  go  \r\nSELECT 2";
    EXPECT_EQ(SplitBatches(script),
              (std::vector<std::string>{"CREATE VIEW v AS SELECT 1\r\n",
                                        "/* a comment\r\nGO\r\n*/ SELECT 'x\r\ngo\r\n'\r\n", "SELECT 2"}));
}

TEST(CreationScript, ModulesAreTheFirstStatementOfABatch) {
    const std::string script =
        "\r\n-- header\r\nCREATE PROC [dbo].[p1] AS SELECT 1\r\n\r\nGO\r\n"
        "create view \"Sales by Year\" AS SELECT 2\nGO\n"
        "SET NOCOUNT ON\nCREATE PROCEDURE p3 AS SELECT 3\nGO\n"
        "ALTER FUNCTION dbo.f4() RETURNS int AS BEGIN RETURN 4 END\n";
    const std::vector<ModuleDefinition> modules = ModuleDefinitions(script);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].name, "p1");
    EXPECT_EQ(modules[0].text, "-- header\nCREATE PROC [dbo].[p1] AS SELECT 1");
    EXPECT_EQ(modules[1].name, "Sales by Year");
    EXPECT_EQ(modules[2].name, "f4");
    EXPECT_EQ(ComparableModuleText(modules[0].text), "-- header\ncreate procedure p1 AS SELECT 1");
    EXPECT_EQ(ComparableModuleText("\r\n\r\nCREATE procedure p1 AS SELECT 1\r\n  \r\n"),
              "create procedure p1 AS SELECT 1");
}

TEST(CreationScript, NamedConstraintsWithTheirColumnsAndExpressions) {
    const std::string script =
        "CREATE TABLE [dbo].[T] (\n"
        "  [Id] int NOT NULL CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED,\n"
        "  Qty int CONSTRAINT DF_Qty DEFAULT (1) CONSTRAINT CK_Qty CHECK (Qty > 0),\n"
        "  Code char(3) NULL CONSTRAINT DF_Code DEFAULT 'a,b' NOT NULL,\n"
        "  CONSTRAINT UQ_T UNIQUE NONCLUSTERED (Code, [Qty] DESC),\n"
        "  CONSTRAINT FK_T FOREIGN KEY (Qty) REFERENCES U (Id)\n"
        ")\nGO\n"
        "ALTER TABLE T ADD CONSTRAINT DF_Made DEFAULT getdate() FOR [Made]\n"
        "ALTER TABLE T WITH NOCHECK ADD CONSTRAINT [CK_Code] CHECK NOT FOR REPLICATION (Code LIKE '[a-z]%')\n"
        "ALTER TABLE T CHECK CONSTRAINT CK_Code\n";
    using Kind = ConstraintDefinition::Kind;
    const struct {
        Kind kind;
        const char* name;
        std::set<std::string> columns;
        const char* expression;
    } expected[] = {
        {Kind::PrimaryKey, "PK_T", {"id"}, ""},
        {Kind::Default, "DF_Qty", {"qty"}, "(1)"},
        {Kind::Check, "CK_Qty", {}, "(Qty > 0)"},
        {Kind::Default, "DF_Code", {"code"}, "'a,b'"},
        {Kind::UniqueKey, "UQ_T", {"code", "qty"}, ""},
        {Kind::Default, "DF_Made", {"made"}, "getdate()"},
        {Kind::Check, "CK_Code", {}, "(Code LIKE '[a-z]%')"},
    };
    const std::vector<ConstraintDefinition> found = ConstraintDefinitions(script);
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].columns, expected[i].columns) << expected[i].name;
        EXPECT_EQ(found[i].expression, expected[i].expression) << expected[i].name;
    }
}

TEST(CreationScript, ExpressionsCompareLoosely) {
    EXPECT_EQ(NormalizedExpression("([Qty] > (0))"), NormalizedExpression("Qty>0"));
    EXPECT_NE(NormalizedExpression("([Qty]>(0))"), NormalizedExpression("([Qty]>=(0))"));
    // The server turns IN lists into OR chains: the terms stay the same.
    EXPECT_EQ(ExpressionTerms("(pub_id IN ('1389', N'0736'))"),
              ExpressionTerms("([pub_id]='0736' OR [pub_id]='1389')"));
    EXPECT_NE(ExpressionTerms("(x IN ('a', 'b'))"), ExpressionTerms("([x]='a')"));
}

}  // namespace
}  // namespace pendrel::testing
