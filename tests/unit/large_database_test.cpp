// The large generated databases: streamed to disk, deterministic, and recovered
// whole by the engine in both scan modes.
#include "tests/support/large_database.h"

#include <gtest/gtest.h>

#include <map>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

namespace large = testsupport::large;

class TempOwner : public ISessionOwner {
public:
    explicit TempOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return temp_; }

private:
    std::filesystem::path temp_;
};

class RowCounter : public IPageRowConsumer {
public:
    bool OnRow(std::uint32_t, std::size_t, ROWS) override {
        ++rows;
        return true;
    }
    std::uint64_t rows = 0;
};

// The rows the table's data pages give, found through the page map as the export finds them.
std::uint64_t DecodedRows(CVantorSQLParser& session, std::uint32_t objectId) {
    CSysTableReader layout;
    EXPECT_TRUE(layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(objectId))));
    RowCounter counter;
    for (const PageMapEntry& entry : session.PageMap()) {
        if (!session.PageCarriesTableIds(entry, objectId, layout.AllocationUnitId())) continue;
        session.ReadTablePage(entry.pageNumber, layout, objectId, layout.AllocationUnitId(), &counter);
    }
    return counter.rows;
}

large::Options SmallOptions() {
    large::Options options;
    options.sizeBytes = 6ull << 20;
    options.tables = 4;  // every shape, and Orders twice
    return options;
}

TEST(LargeDatabase, SameOptionsGiveTheSameBytesAndAnotherSeedOtherValues) {
    test::ScratchDir dir;
    const large::Summary first = large::write(dir / "a.mdf", SmallOptions());
    const large::Summary again = large::write(dir / "b.mdf", SmallOptions());
    large::Options reseeded = SmallOptions();
    reseeded.seed = 2;
    large::write(dir / "c.mdf", reseeded);
    EXPECT_EQ(test::ReadAll(dir / "a.mdf"), test::ReadAll(dir / "b.mdf"));
    EXPECT_NE(test::ReadAll(dir / "a.mdf"), test::ReadAll(dir / "c.mdf"));
    EXPECT_EQ(first.rows(), again.rows());
    EXPECT_EQ(first.fileBytes, std::filesystem::file_size(dir / "a.mdf"));
    EXPECT_GE(first.fileBytes, SmallOptions().sizeBytes - 8 * kPageSize * SmallOptions().tables);
}

TEST(LargeDatabase, EveryTableIsRecoveredWithItsRowsInBothScanModes) {
    test::ScratchDir dir;
    const large::Summary summary = large::write(dir / "db.mdf", SmallOptions());
    ASSERT_EQ(summary.tables.size(), 4u);
    EXPECT_TRUE(summary.tables[2].largeValues);
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard" : "advanced");
        TempOwner owner(dir / (mode == ScanMode::Standard ? "std" : "adv"));
        std::filesystem::create_directories(owner.TemporaryFolder());
        CVantorSQLParser session;
        session.version = SqlVersion::AutoDetect;
        session.scanMode = mode;
        session.owner = &owner;
        ASSERT_TRUE(session.Parse(dir / "db.mdf"));
        EXPECT_EQ(session.version, SqlVersion::Sql2008);
        for (const large::TableSummary& table : summary.tables) {
            SCOPED_TRACE(table.name);
            EXPECT_GT(table.rows, 0u);
            const std::optional<std::uint32_t> id = session.LookupObjectId(FromUtf8(table.name));
            ASSERT_EQ(id, static_cast<std::uint32_t>(table.objectId));
            const auto count = session.Results().rowCounts.find(*id);
            ASSERT_NE(count, session.Results().rowCounts.end());
            EXPECT_EQ(count->second, table.rows);
            EXPECT_EQ(DecodedRows(session, *id), table.rows);
        }
    }
}

}  // namespace
}  // namespace pendrel
