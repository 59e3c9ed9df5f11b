// A table altered after rows were written: columns dropped in the middle (their
// records keep the values, the column catalog has gaps in the column ids, the stored
// offsets of the later columns stay where they were) and columns added at the end
// (rows written before do not reach them). Saved from the 2000 and the 2008 layouts
// in both scans: every row gives its own values and never a dropped column's.
#include <gtest/gtest.h>

#include "export_harness.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;

TEST(AlteredTable, DroppedAndAddedColumnsInBothLayoutsAndScans) {
    struct LayoutCase {
        const char* name;
        CatalogLayout layout;
        std::int16_t bootVersion;
        SqlVersion version;
    };
    const LayoutCase layouts[] = {
        {"2000", CatalogLayout::Sql2000, 539, SqlVersion::Sql2000},
        {"2008", CatalogLayout::Sql2008, 661, SqlVersion::Sql2008},
    };
    for (const LayoutCase& l : layouts) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(l.name) + (mode == ScanMode::Standard ? " standard scan" : " advanced scan"));
            test::ScratchDir dir;
            DatabaseBuilder::Options options;
            options.layout = l.layout;
            options.bootVersion = l.bootVersion;
            DatabaseBuilder db(options);
            db.addTable(TableDef(101, "T",
                                 {Column("Id", sqltype::kInt).notNull(), Column("Gone", sqltype::kInt).asDropped(),
                                  Column("Name", sqltype::kVarChar, 10),
                                  Column("GoneText", sqltype::kVarChar, 10).asDropped(),
                                  Column("Flag", sqltype::kBit), Column("Amount", sqltype::kSmallInt),
                                  Column("Later", sqltype::kInt), Column("LaterText", sqltype::kNVarChar, 20)}));
            // Written before Later and LaterText were added.
            db.addRow(101, {val::int32(1), val::int32(111), val::varchar("a"), val::varchar("gone"), val::bit(true),
                            val::smallint(-5)});
            db.addRow(101, {val::int32(2), val::int32(222), val::null(), val::varchar("x"), val::bit(false),
                            val::null()});
            // Written after: its dropped columns are NULL, as the server writes them.
            db.addRow(101, {val::int32(3), val::null(), val::varchar("c"), val::null(), val::bit(true),
                            val::smallint(7), val::int32(30), val::nvarchar("n")});
            db.build();
            test::ExportSession run(dir, db, l.version, mode);
            ASSERT_TRUE(run.parsed());
            run.Save(run.BatchTarget());

            const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
            const std::u16string insert =
                u"INSERT INTO [dbo].[T]( [Id], [Name], [Flag], [Amount], [Later], [LaterText] )\r\nSELECT ";
            EXPECT_NE(data.find(insert + u"1, 'a', 1, -5, NULL, NULL"), std::u16string::npos) << ToUtf8(data);
            EXPECT_NE(data.find(insert + u"2, NULL, 0, NULL, NULL, NULL"), std::u16string::npos) << ToUtf8(data);
            EXPECT_NE(data.find(insert + u"3, 'c', 1, 7, 30, N'n'"), std::u16string::npos) << ToUtf8(data);
            EXPECT_EQ(data.find(u"gone"), std::u16string::npos) << "a dropped column's value was saved";
            EXPECT_EQ(data.find(u"111"), std::u16string::npos) << "a dropped column's value was saved";
        }
    }
}

}  // namespace
}  // namespace pendrel
