// Column layout files of tables written by the test-support writer: each file holds
// what the table's catalog rows say, in both scan modes, in all three catalog layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "column_layout_pass_harness.h"
#include "tests/support/database_builder.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;

struct LayoutCase {
    CatalogLayout layout;
    SqlVersion version;
};

constexpr LayoutCase kLayouts[] = {
    {CatalogLayout::Sql2000, SqlVersion::Sql2000},
    {CatalogLayout::Sql2005, SqlVersion::Sql2005},
    {CatalogLayout::Sql2008, SqlVersion::Sql2008},
};

std::string Label(const LayoutCase& c) { return "version " + std::to_string(static_cast<int>(c.version)); }

// Tables 101, 102, ... in catalog order: fixed, bit, variable and identity columns.
std::vector<TableDef> SampleTables(int count = 2) {
    std::vector<TableDef> tables = {
        TableDef(101, "Orders",
                 {Column("Id", sqltype::kInt).notNull().withIdentity(7, 3), Column("Code", sqltype::kChar, 6),
                  Column("Paid", sqltype::kBit), Column("Shipped", sqltype::kBit), Column("Note", sqltype::kNVarChar, 80),
                  Column("Amount", sqltype::kDecimal).withPrecision(9, 2), Column("Memo", sqltype::kVarChar, 30)}),
        TableDef(102, "Notes", {Column("Stamp", sqltype::kDateTime), Column("Body", sqltype::kVarBinary, 100)}),
        TableDef(103, "Tags", {Column("Tag", sqltype::kSmallInt)}),
    };
    tables.erase(tables.begin() + count, tables.end());
    return tables;
}

struct Database {
    explicit Database(CatalogLayout layout, const std::vector<TableDef>& tables = SampleTables())
        : builder(DatabaseBuilder::Options{.layout = layout}) {
        for (const TableDef& table : tables) builder.addTable(table);
        builder.build();
    }
    DatabaseBuilder builder;
};

// The layout the catalog rows of a writer table describe.
test::LoadedLayout Expected(const DatabaseBuilder& db, std::int32_t tableId, bool later) {
    const TableDef& table = db.table(tableId);
    const testsupport::RecordLayout stored = testsupport::recordLayout(table.columns);
    test::LoadedLayout layout;
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
        const Column& c = table.columns[k];
        const auto id = static_cast<std::uint32_t>(k + 1);
        // Character columns carry their collation; the 2000 catalog knows no stored computed columns.
        const ComputedKind computed = !c.isComputed()          ? ComputedKind::None
                                      : c.persisted && later ? ComputedKind::Persisted
                                                             : ComputedKind::Computed;
        layout.columns.push_back({c.type, static_cast<std::uint16_t>(testsupport::storedLength(c)),
                                  testsupport::utf16FromUtf8(c.name), id, c.precision, c.scale, 1,
                                  static_cast<std::uint32_t>(testsupport::columnCollation(c)), computed});
        layout.positionMap.push_back(static_cast<std::int16_t>(id));
        layout.physical.push_back({stored.columns[k].offset, stored.columns[k].bitPos, id, static_cast<std::uint16_t>(id)});
        layout.identity.push_back(c.identity ? IdentityPair{std::to_string(c.identity->seed),
                                                            std::to_string(c.identity->increment)}
                                             : IdentityPair{});
    }
    layout.allocationUnitId = later ? db.placement(tableId).allocationUnitId : 0;
    if (later) layout.units.push_back({db.placement(tableId).allocationUnitId, 1});
    if (later && db.placement(tableId).lobAllocationUnitId != 0) layout.units.push_back({db.placement(tableId).lobAllocationUnitId, 2});
    return layout;
}

std::vector<std::string> Names(const std::map<std::string, std::vector<std::uint8_t>>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

TEST(ColumnLayoutPass, EveryTableGetsTheLayoutItsCatalogDescribes) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(Label(c));
        test::ScratchDir dir;
        Database db(c.layout);
        const test::PassRun run = test::RunPass(dir, db.builder.mdf(), {.version = c.version});
        ASSERT_TRUE(run.ok);
        EXPECT_TRUE(run.error.empty());
        EXPECT_EQ(Names(run.Files()), (std::vector<std::string>{"ColumnInfo_101_Temp", "ColumnInfo_102_Temp"}));
        const bool later = c.layout != CatalogLayout::Sql2000;
        EXPECT_EQ(run.Layout(101), Expected(db.builder, 101, later));
        EXPECT_EQ(run.Layout(102), Expected(db.builder, 102, later));
        // One phase of column rows + 1 and one step per column row.
        EXPECT_EQ(run.LastPhase(), std::make_pair(std::intptr_t{10}, 9));
    }
}

TEST(ColumnLayoutPass, StandardAndAdvancedScansWriteIdenticalFiles) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(Label(c));
        test::ScratchDir dir;
        Database db(c.layout, SampleTables(3));
        const test::PassRun standard = test::RunPass(dir, db.builder.mdf(), {.version = c.version});
        const test::PassRun advanced =
            test::RunPass(dir, db.builder.mdf(), {.version = c.version, .mode = ScanMode::Advanced});
        ASSERT_TRUE(standard.ok && advanced.ok);
        EXPECT_EQ(standard.Files().size(), 3u);
        EXPECT_EQ(standard.Files(), advanced.Files());
        EXPECT_EQ(standard.messages, advanced.messages);
    }
}

TEST(ColumnLayoutPass, NoColumnRowsWriteNoFile) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(Label(c));
        test::ScratchDir dir;
        Database db(c.layout, {});
        const test::PassRun run = test::RunPass(dir, db.builder.mdf(), {.version = c.version});
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.Files().empty());
        EXPECT_EQ(run.LastPhase(), std::make_pair(std::intptr_t{1}, 0));
    }
}

TEST(ColumnLayoutPass, StopDuringThePassStillWritesTheObjectBeingCollected) {
    for (const LayoutCase& c : kLayouts) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(Label(c) + (mode == ScanMode::Standard ? " standard" : " advanced"));
            test::ScratchDir dir;
            std::vector<TableDef> tables = SampleTables(3);
            tables[0].columns.erase(tables[0].columns.begin() + 2, tables[0].columns.end());
            // Checks 1 and 2 take the two columns of 101, check 3 the first of 102, check 4 stops.
            Database db(c.layout, tables);
            const test::PassRun run =
                test::RunPass(dir, db.builder.mdf(), {.version = c.version, .mode = mode, .stopAtPassCheck = 4});
            EXPECT_TRUE(run.ok);
            EXPECT_EQ(Names(run.Files()), (std::vector<std::string>{"ColumnInfo_101_Temp", "ColumnInfo_102_Temp"}));
            const bool later = c.layout != CatalogLayout::Sql2000;
            EXPECT_EQ(run.Layout(101), Expected(db.builder, 101, later));
            const auto partial = run.Layout(102);
            ASSERT_TRUE(partial.has_value());
            EXPECT_EQ(partial->columns, std::vector<ColumnDef>{Expected(db.builder, 102, later).columns.front()});
            EXPECT_EQ(run.LastPhase().second, 3);
        }
    }
}

TEST(ColumnLayoutPass, UnwritableLayoutFileFailsTheLaterLayoutsOnly) {
    namespace fs = std::filesystem;
    const struct {
        const char* blocker;
        void (*prepare)(const fs::path& temp);
        std::vector<std::string> written;
    } blockers[] = {
        {"the folder is a regular file",
         [](const fs::path& temp) { test::WriteAll(temp / "COLUMNINFO", {1, 2, 3}); }, {}},
        {"the second table's file is a folder",
         [](const fs::path& temp) { fs::create_directories(temp / "COLUMNINFO" / "ColumnInfo_102_Temp" / "x"); },
         {"ColumnInfo_101_Temp"}},
    };
    for (const LayoutCase& c : kLayouts) {
        for (const auto& b : blockers) {
            SCOPED_TRACE(Label(c) + ", " + b.blocker);
            test::ScratchDir dir;
            Database db(c.layout, SampleTables(3));
            const test::PassRun run =
                test::RunPass(dir, db.builder.mdf(), {.version = c.version, .prepare = b.prepare});
            // The 2000 pass ends at the failure but the run still succeeds.
            EXPECT_EQ(run.ok, c.layout == CatalogLayout::Sql2000);
            EXPECT_FALSE(run.error.empty());
            EXPECT_EQ(Names(run.Files()), b.written);
            EXPECT_FALSE(run.Layout(103).has_value());
        }
    }
}

}  // namespace
}  // namespace pendrel
