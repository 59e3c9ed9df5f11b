// User data type scripts of both type catalogs.
#include "export/user_type_script.h"

#include <gtest/gtest.h>

#include "export/object_script.h"
#include "object_script_harness.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::UserTypeDef;
namespace sqltype = testsupport::sqltype;

constexpr std::int32_t kBillingSchema = 7;
const std::u16string kBillingSchemaText =
    u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'Billing') "
    u"EXEC('CREATE SCHEMA [Billing] AUTHORIZATION [dbo]')\r\n";

// ssn varchar(11) and od]d int in dbo; acct decimal(18,4) in Billing; code char(3) in
// dbo and code char(5) in Billing.
void AddTypes(DatabaseBuilder& db) {
    db.addSchema(kBillingSchema, "Billing");
    db.addUserType(UserTypeDef(257, "ssn", sqltype::kVarChar, 11));
    db.addUserType(UserTypeDef(258, "od]d", sqltype::kInt));
    UserTypeDef acct(259, "acct", sqltype::kDecimal, 0, 18, 4);
    acct.schemaId = kBillingSchema;
    db.addUserType(acct);
    db.addUserType(UserTypeDef(260, "code", sqltype::kChar, 3));
    UserTypeDef billingCode(261, "code", sqltype::kChar, 5);
    billingCode.schemaId = kBillingSchema;
    db.addUserType(billingCode);
}

TEST(UserTypeScript, Sql2000AddsTheTypeWithSpAddtype) {
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2000));
    AddTypes(db);
    test::RecoveredFile file(db, CatalogLayout::Sql2000);
    ASSERT_TRUE(file.Parsed());
    const struct {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"ssn", u"EXEC sp_addtype [ssn], 'varchar(11) '"},
        {u"od]d", u"EXEC sp_addtype [od]]d], 'int '"},
        {u"code", u"EXEC sp_addtype [code], 'char(3) '"},
        {u"varchar", u""},  // a server type is no user type
        {u"nothing", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserTypeScript(file.session, c.name), c.expected);
        // The 2000 layout never creates schemas.
        EXPECT_EQ(BuildObjectScript(file.session, c.name, ObjectKind::UserType, u"").schema, u"");
    }
}

TEST(UserTypeScript, LaterLayoutsCreateTheTypeInItsSchema) {
    const struct {
        const char16_t* name;
        const char16_t* main;
        bool billingSchema;
    } cases[] = {
        {u"ssn", u"CREATE TYPE [dbo].[ssn] FROM varchar(11) ", false},
        {u"od]d", u"CREATE TYPE [dbo].[od]]d] FROM int ", false},
        {u"acct", u"CREATE TYPE [Billing].[acct] FROM decimal(18, 4) ", true},
        // The first of two types of one name, or the one of the schema named.
        {u"code", u"CREATE TYPE [dbo].[code] FROM char(3) ", false},
        {u"Billing.code", u"CREATE TYPE [Billing].[code] FROM char(5) ", true},
        {u"Sales.code", u"", false},
        {u"nothing", u"", false},
    };
    for (const CatalogLayout layout : {CatalogLayout::Sql2005, CatalogLayout::Sql2008}) {
        SCOPED_TRACE(test::LayoutName(layout));
        DatabaseBuilder db(test::BuilderOptions(layout));
        AddTypes(db);
        test::RecoveredFile file(db, layout);
        ASSERT_TRUE(file.Parsed());
        for (const auto& c : cases) {
            const ObjectScriptTexts texts = BuildObjectScript(file.session, c.name, ObjectKind::UserType, u"");
            EXPECT_EQ(texts.main, c.main);
            EXPECT_EQ(UserTypeScript(file.session, c.name), c.main);
            EXPECT_EQ(texts.schema, c.billingSchema ? kBillingSchemaText : u"");
            EXPECT_EQ(texts.columns, u"");
        }
    }
}

TEST(UserTypeScript, StopsOnAStopRequest) {
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2008));
    AddTypes(db);
    test::RecoveredFile file(db, CatalogLayout::Sql2008);
    ASSERT_TRUE(file.Parsed());
    int checks = 0;
    file.session.progressCallback = [&checks] { return ++checks > 3; };
    EXPECT_EQ(UserTypeScript(file.session, u"code"), u"");
    EXPECT_EQ(checks, 4);
}

}  // namespace
}  // namespace pendrel
