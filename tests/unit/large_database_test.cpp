// The large generated databases: streamed to disk, deterministic, and recovered
// whole by the engine in both scan modes, from one file or spread over several.
#include "tests/support/large_database.h"

#include <gtest/gtest.h>

#include <map>

#include "convert/utf.h"
#include "engine/file_identity.h"
#include "engine/recovery_session.h"
#include "multi_file_recovery.h"
#include "scratch_dir.h"
#include "tests/support/folder_owner.h"
#include "tests/support/row_counter.h"

namespace pendrel {
namespace {

namespace large = testsupport::large;

using TempOwner = testsupport::FolderOwner;

using testsupport::RowCounter;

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

// The next file in the turn the pages of a table take: 1, 3, 4, 1, ...
std::uint16_t NextInTurn(std::uint16_t file) { return file == 1 ? 3 : file == 3 ? 4 : 1; }

TEST(LargeDatabase, SpreadOverThreeFilesItGivesTheRowsOfTheSameDatabaseInOneFileInBothScans) {
    large::Options options = SmallOptions();
    options.sizeBytes = 8ull << 20;
    options.tables = 3;  // every shape once
    test::ScratchDir dir;
    const large::Summary whole = large::write(dir / "whole.mdf", options);
    options.files = 3;
    const large::Summary spread = large::write(dir / "db.mdf", options);
    ASSERT_EQ(spread.rows(), whole.rows());

    // Every file starts with its header page; the pages of each secondary file name their
    // own place, and a table's data pages link 1 -> 3 -> 4 -> 1 across the files.
    ASSERT_EQ(spread.files.size(), 3u);
    const std::uint16_t ids[] = {1, 3, 4};
    std::vector<std::filesystem::path> paths;
    std::optional<BindingId> binding;
    for (std::size_t i = 0; i < 3; ++i) {
        const large::DataFileSummary& file = spread.files[i];
        SCOPED_TRACE(file.path.string());
        paths.push_back(file.path);
        EXPECT_EQ(file.fileId, ids[i]);
        EXPECT_EQ(file.path, i == 0 ? dir / "db.mdf" : large::secondaryFilePath(dir / "db.mdf", ids[i]));
        const std::vector<std::uint8_t> bytes = test::ReadAll(file.path);
        ASSERT_EQ(bytes.size(), file.bytes);
        ASSERT_EQ(bytes.size() % kPageSize, 0u);
        const auto page = [&](std::size_t n) { return PageView(bytes.data() + n * kPageSize, kPageSize); };
        const std::optional<FileIdentity> identity = ReadFileHeaderPage(page(0));
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->fileId, ids[i]);
        EXPECT_EQ(identity->filegroupId, i == 0 ? 1 : 2);
        ASSERT_TRUE(identity->bindingId);
        if (i == 0) {
            binding = identity->bindingId;
            continue;
        }
        EXPECT_EQ(identity->bindingId, binding) << "one database";
        std::map<std::uint8_t, std::size_t> pagesOfType;
        for (std::size_t n = 1; n < bytes.size() / kPageSize; ++n) {
            const PageHeader header = PageHeader::read(page(n));
            ++pagesOfType[header.type];
            EXPECT_EQ(header.fileId, ids[i]) << n;
            EXPECT_EQ(header.pageId, n);
            if (header.type == page_type::kData && header.nextPage != 0) {
                EXPECT_EQ(header.nextFile, NextInTurn(ids[i])) << n;
                EXPECT_EQ(NextInTurn(header.prevFile), ids[i]) << n;
            }
        }
        EXPECT_GT(pagesOfType[page_type::kData], 20u);
        EXPECT_GT(pagesOfType[page_type::kTextMix] + pagesOfType[page_type::kTextTree], 20u);
    }

    test::MultiFileRecovery one(dir / "one", {dir / "whole.mdf"}, SqlVersion::Sql2008, ScanMode::Standard);
    ASSERT_TRUE(one.parsed) << ToUtf8(one.session.ErrorText());
    const std::vector<std::u16string> expected = one.SavedRows();
    ASSERT_EQ(expected.size(), whole.rows());
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard" : "advanced");
        test::MultiFileRecovery run(dir / (mode == ScanMode::Standard ? "standard" : "advanced"), paths,
                                    SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        EXPECT_EQ(run.session.Pages().Secondaries().size(), 2u);
        test::ExpectSameRows(run.SavedRows(), expected);
        EXPECT_FALSE(run.report.Losses().Lossy());
    }
}

}  // namespace
}  // namespace pendrel
