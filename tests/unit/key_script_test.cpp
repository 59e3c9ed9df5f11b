// Key, check and default scripts over generated catalogs of every layout.
#include "export/key_script.h"

#include <gtest/gtest.h>

#include "object_script_harness.h"
#include "tests/support/bytes.h"

namespace pendrel {
namespace {

using testsupport::Blob;
using testsupport::CatalogLayout;
using testsupport::ColumnDef;
using testsupport::DatabaseBuilder;
using testsupport::KeyDef;
using testsupport::ModuleDef;
using testsupport::TableDef;
namespace sqltype = testsupport::sqltype;

constexpr CatalogLayout kLayouts[] = {CatalogLayout::Sql2000, CatalogLayout::Sql2005, CatalogLayout::Sql2008};
constexpr std::int32_t kOrdersId = 100;
constexpr std::int32_t kOddId = 110;

// dbo.Orders(OrderId int, Line smallint, Qty int, Note varchar(10)) with
//   PK_Orders  primary, clustered, declared on (Line, OrderId)
//   UQ_Orders  unique, nonclustered, declared on (Qty, Line DESC, OrderId)
// and dbo.a]b([c]]1] int) with the primary key PK]x.
void AddOrders(DatabaseBuilder& db) {
    db.addTable(
        TableDef(kOrdersId, "Orders",
                 {ColumnDef("OrderId", sqltype::kInt).notNull(), ColumnDef("Line", sqltype::kSmallInt).notNull(),
                  ColumnDef("Qty", sqltype::kInt), ColumnDef("Note", sqltype::kVarChar, 10)}));
    db.addKey(KeyDef(200, "PK_Orders", kOrdersId, {2, 1}));
    KeyDef unique(201, "UQ_Orders", kOrdersId, {3, 2, 1}, false, false);
    unique.descendingColumnIds = {2};
    db.addKey(unique);
    db.addTable(TableDef(kOddId, "a]b", {ColumnDef("c]1", sqltype::kInt).notNull()}));
    db.addKey(KeyDef(210, "PK]x", kOddId, {1}));
}

TEST(KeyScript, ColumnsInCatalogOrderWithOneSortOrder) {
    const struct {
        const char16_t* key;
        const char16_t* table;
        ObjectKind kind;
        const char16_t* constraint;
        const char16_t* columns;
    } cases[] = {
        {u"dbo.PK_Orders", u"dbo.Orders", ObjectKind::PrimaryKey,
         u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED \r\n(\r\n\t"
         u"[OrderId],[Line] ASC \r\n)\r\n",
         u"ALTER TABLE [dbo].[Orders] ALTER COLUMN [OrderId] [int] NOT NULL\r\n"
         u"ALTER TABLE [dbo].[Orders] ALTER COLUMN [Line] [smallint] NOT NULL\r\n"},
        // One descending column makes the single sort order DESC; a unique key has no NOT NULL lines.
        {u"dbo.UQ_Orders", u"dbo.Orders", ObjectKind::UniqueKey,
         u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [UQ_Orders] UNIQUE NONCLUSTERED \r\n(\r\n\t"
         u"[OrderId],[Line],[Qty] DESC \r\n)\r\n",
         u""},
        // Names are compared exactly: a key that differs in case is not found.
        {u"dbo.pk_orders", u"dbo.Orders", ObjectKind::PrimaryKey,
         u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [pk_orders] PRIMARY KEY NONCLUSTERED \r\n(\r\n\t"
         u" ASC \r\n)\r\n",
         u""},
        {u"dbo.PK]x", u"dbo.a]b", ObjectKind::PrimaryKey,
         u"ALTER TABLE [dbo].[a]]b] WITH NOCHECK ADD CONSTRAINT [PK]]x] PRIMARY KEY CLUSTERED \r\n(\r\n\t"
         u"[c]]1] ASC \r\n)\r\n",
         u"ALTER TABLE [dbo].[a]]b] ALTER COLUMN [c]]1] [int] NOT NULL\r\n"},
    };
    for (const CatalogLayout layout : kLayouts) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(test::LayoutName(layout)) +
                         (mode == ScanMode::Standard ? " standard" : " advanced"));
            DatabaseBuilder db(test::BuilderOptions(layout));
            AddOrders(db);
            test::RecoveredFile file(db, layout, mode);
            ASSERT_TRUE(file.Parsed());
            for (const auto& c : cases) {
                const KeyScriptText script = KeyScript(file.session, c.key, c.table, c.kind);
                EXPECT_EQ(script.constraint, c.constraint) << std::string(c.key, c.key + 3);
                EXPECT_EQ(script.columns, c.columns);
            }
        }
    }
}

// 2000 key lists: the column id at byte 16 of each 32-byte entry, a non-zero 16-bit value
// at byte 30 for a descending column, only whole entries inside the value, and no entry
// of column id 0.
TEST(KeyScript, Sql2000KeyEntries) {
    auto entry = [](std::int16_t colid, std::uint16_t descending) {
        testsupport::Bytes bytes(32, 0);
        testsupport::putLE<std::int16_t>(bytes, 16, colid);
        testsupport::putLE<std::uint16_t>(bytes, 30, descending);
        return bytes;
    };
    auto join = [](std::initializer_list<testsupport::Bytes> parts, std::size_t extra = 0) {
        testsupport::Bytes out;
        for (const auto& p : parts) testsupport::appendBytes(out, p);
        out.resize(out.size() + extra, 0x11);
        return out;
    };
    const struct {
        const char16_t* name;
        std::int64_t keycnt;
        testsupport::Bytes keys;
        const char16_t* list;
    } cases[] = {
        {u"IX_asc", 2, join({entry(4, 0), entry(2, 0)}), u"[Line],[Note] ASC"},
        {u"IX_high_byte", 2, join({entry(2, 0x0100), entry(3, 0)}), u"[Line],[Qty] DESC"},
        {u"IX_last_desc", 3, join({entry(1, 0), entry(2, 0), entry(3, 1)}), u"[OrderId],[Line],[Qty] DESC"},
        {u"IX_short", 3, join({entry(1, 0), entry(3, 0)}, 31), u"[OrderId],[Qty] ASC"},
        {u"IX_fewer_counted", 1, join({entry(1, 0), entry(3, 1)}), u"[OrderId] ASC"},
        // The row locator of an index on a heap: no column, and its mark is no sort order.
        {u"IX_heap_locator", 2, join({entry(3, 0), entry(0, 1)}), u"[Qty] ASC"},
    };
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2000));
    AddOrders(db);
    std::int64_t indid = 10;
    for (const auto& c : cases) {
        db.catalog().add("SysIndexes", {{"id", std::int64_t{kOrdersId}},
                                        {"indid", indid++},
                                        {"keycnt", c.keycnt},
                                        {"keys", Blob{c.keys, false}},
                                        {"name", std::u16string(c.name)}});
    }
    test::RecoveredFile file(db, CatalogLayout::Sql2000);
    ASSERT_TRUE(file.Parsed());
    for (const auto& c : cases) {
        const KeyScriptText script =
            KeyScript(file.session, u"dbo." + std::u16string(c.name), u"dbo.Orders", ObjectKind::UniqueKey);
        EXPECT_EQ(script.constraint, u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [" +
                                         std::u16string(c.name) + u"] UNIQUE NONCLUSTERED \r\n(\r\n\t" + c.list +
                                         u" \r\n)\r\n");
    }
}

TEST(CheckScript, TableAndNamesBracketedTextAsStored) {
    const struct {
        const char16_t* name;
        const char16_t* text;
        const char16_t* table;
        bool sql2000;
        const char16_t* expected;
    } cases[] = {
        {u"dbo.CK_Qty", u"([Qty]>(0))", u"dbo.Orders", false,
         u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [CK_Qty] CHECK ([Qty]>(0))"},
        {u"dbo.CK]1", u"([c]]1]>(0))", u"dbo.a]b", false,
         u"ALTER TABLE [dbo].[a]]b] WITH NOCHECK ADD CONSTRAINT [CK]]1] CHECK ([c]]1]>(0))"},
        // The 2000 table definition creates a table of another owner without its owner.
        {u"joe.CK_Qty", u"([Qty]>(0))", u"joe.Orders", true,
         u"ALTER TABLE [Orders] WITH NOCHECK ADD CONSTRAINT [CK_Qty] CHECK ([Qty]>(0))"},
        {u"joe.CK_Qty", u"([Qty]>(0))", u"joe.Orders", false,
         u"ALTER TABLE [joe].[Orders] WITH NOCHECK ADD CONSTRAINT [CK_Qty] CHECK ([Qty]>(0))"},
        {u"CK.Q.ty", u"(1=1)", u"Orders", true, u"ALTER TABLE [Orders] WITH NOCHECK ADD CONSTRAINT [Q.ty] CHECK (1=1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckScript(c.name, c.text, c.table, c.sql2000), c.expected);
}

TEST(DefaultScript, LastBoundColumnWinsAndUnboundGivesNothing) {
    for (const CatalogLayout layout : kLayouts) {
        SCOPED_TRACE(test::LayoutName(layout));
        DatabaseBuilder db(test::BuilderOptions(layout));
        ColumnDef note("Note", sqltype::kVarChar, 10);
        note.defaultObject = 300;
        db.addTable(TableDef(kOrdersId, "Orders", {ColumnDef("Qty", sqltype::kInt), note}));
        db.addTable(TableDef(kOddId, "a]b", {ColumnDef("c]1", sqltype::kInt)}));
        db.addDefault(ModuleDef(300, "DF_Qty", "D ", "((1))", kOrdersId), 1);
        db.addModule(ModuleDef(301, "DF_None", "D ", "((2))", kOrdersId));
        db.addDefault(ModuleDef(310, "DF]1", "D ", "('x')", kOddId), 1);
        test::RecoveredFile file(db, layout);
        ASSERT_TRUE(file.Parsed());
        EXPECT_EQ(DefaultScript(file.session, u"dbo.DF_Qty", 300, u"((1))", u"dbo.Orders"),
                  u"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [DF_Qty] default ((1)) FOR [Note]");
        EXPECT_EQ(DefaultScript(file.session, u"dbo.DF]1", 310, u"('x')", u"dbo.a]b"),
                  u"ALTER TABLE [dbo].[a]]b] WITH NOCHECK ADD CONSTRAINT [DF]]1] default ('x') FOR [c]]1]");
        EXPECT_EQ(DefaultScript(file.session, u"dbo.DF_None", 301, u"((2))", u"dbo.Orders"), u"");
        EXPECT_EQ(DefaultScript(file.session, u"dbo.DF_Lost", 0, u"((3))", u"dbo.Orders"), u"");
    }
}

}  // namespace
}  // namespace pendrel
