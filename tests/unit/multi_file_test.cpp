// Databases of several files: a primary file and two secondary files written by the
// test-support writer (tests/support/multi_file_sample: a database built as one file,
// then spread over three with its pages at the same page ids; the file header pages
// follow the publicly described layout). Tables, a clustered key and large values have
// pages that alternate between the files. The rows recovered across the files must be exactly those of the same
// database kept in one file, in both scans and layouts, whatever the order the files
// are given in; a missing, damaged or foreign file is handled as a user needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/file_identity.h"
#include "engine/table_fetch.h"
#include "export_harness.h"
#include "tests/support/multi_file_sample.h"
#include "tests/support/pfs_page.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace fs = std::filesystem;

using namespace ts::multi_file_sample;

const ts::BindingGuid kOtherBinding = {0x49, 0x23, 0x91, 0x08, 0x45, 0x8d, 0x4d, 0x4a,
                                       0x8d, 0x78, 0x76, 0x5c, 0x0f, 0x5f, 0x27, 0xab};

// The sample spread over its files, written into a scratch folder.
struct SplitDatabase : ts::MultiFileSample {
    using MultiFileSample::MultiFileSample;
    std::map<std::uint16_t, fs::path> Write(const test::ScratchDir& dir) const { return write(dir / ""); }
};

// A recovery over the given files, with a saving folder.
struct Recovery {
    Recovery(const test::ScratchDir& dir, const std::vector<fs::path>& files, SqlVersion version, ScanMode mode)
        : owner(dir / "temp"), out(dir / "out") {
        fs::create_directories(out);
        session.version = version;
        session.scanMode = mode;
        session.owner = &owner;
        parsed = session.Parse(files);
    }
    // Every INSERT statement of the data scripts, sorted: the rows whatever their page order.
    std::vector<std::u16string> SavedRows() {
        const ObjectTree tree = BuildObjectTree(session.Results(), u"x.mdf");
        report = RunSave(session, SaveTarget{true, out, nullptr, false}, AllSaveItems(tree));
        std::vector<std::u16string> rows;
        for (int n = 0; fs::exists(out / ("Data" + std::to_string(n) + ".sql")); ++n) {
            const std::u16string script = test::ScriptText(out / ("Data" + std::to_string(n) + ".sql"));
            for (std::size_t at = script.find(u"INSERT INTO "); at != std::u16string::npos;) {
                const std::size_t next = script.find(u"INSERT INTO ", at + 1);
                rows.push_back(script.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at));
                at = next;
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    test::ExportOwner owner;
    fs::path out;
    CVantorSQLParser session;
    SaveReport report;
    bool parsed = false;
};

SqlVersion VersionOf(ts::CatalogLayout layout) {
    return layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008;
}

// The rows of the same database kept in one file.
std::vector<std::u16string> SingleFileRows(ts::CatalogLayout layout) {
    test::ScratchDir dir;
    ts::DatabaseBuilder db(ts::multiFileSampleOptions(layout));
    ts::addMultiFileSampleTables(db, layout);
    db.build();
    db.mdf().writeTo(dir / "whole.mdf");
    Recovery whole(dir, {dir / "whole.mdf"}, VersionOf(layout), ScanMode::Standard);
    EXPECT_TRUE(whole.parsed);
    return whole.SavedRows();
}

TEST(MultiFile, TheWriterSpreadsTablesAndLargeValuesOverThreeFiles) {
    const SplitDatabase split(ts::CatalogLayout::Sql2008);
    ASSERT_EQ(split.files.size(), 3u);
    for (const auto& [id, file] : split.files) {
        const std::optional<FileIdentity> identity = ReadFileHeaderPage(file.page(0));
        ASSERT_TRUE(identity) << "file " << id;
        EXPECT_EQ(identity->fileId, id);
        EXPECT_EQ(*identity->bindingId, kBinding);
        EXPECT_EQ(identity->filegroupId, id == 1 ? 1 : 2);
    }
    // Orders' data pages alternate 1, 3, 4 and each names its neighbours in their files.
    const std::vector<std::uint32_t>& pages = split.db.placement(kOrders).dataPages;
    ASSERT_EQ(pages.size(), kOrderRows / kRowsPerPage);
    const PageHeader second = PageHeader::read(split.files.at(3).page(pages[1]));
    EXPECT_EQ(second.fileId, 3);
    EXPECT_EQ(second.prevPage, pages[0]);
    EXPECT_EQ(second.prevFile, 1);
    EXPECT_EQ(second.nextPage, pages[2]);
    EXPECT_EQ(second.nextFile, 4);
    EXPECT_EQ(PageHeader::read(split.files.at(1).page(pages[1])).type, 0) << "moved pages are zero in the primary";
    EXPECT_FALSE(split.db.placement(kOrders).textPages.empty());
}

TEST(MultiFile, RowsAcrossTheFilesAreThoseOfTheDatabaseInOneFileInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        const std::vector<std::u16string> expected = SingleFileRows(layout);
        ASSERT_EQ(expected.size(), kOrderRows + kNoteRows + 1);
        const SplitDatabase split(layout);
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
                         (mode == ScanMode::Standard ? "standard" : "advanced"));
            test::ScratchDir dir;
            const auto paths = split.Write(dir);
            Recovery run(dir, {paths.at(1), paths.at(3), paths.at(4)}, VersionOf(layout), mode);
            ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
            EXPECT_EQ(run.session.Pages().Secondaries().size(), 2u);
            ASSERT_TRUE(AccountUserTables(run.session));
            for (const auto& [id, account] : run.session.Accounts()) {
                EXPECT_FALSE(account.Incomplete()) << id << ": " << ToUtf8(AccountNote(account));
            }
            EXPECT_TRUE(run.session.AbsentFiles().empty());
            const std::vector<std::u16string> rows = run.SavedRows();
            EXPECT_FALSE(run.report.Losses().Lossy());
            ASSERT_EQ(rows.size(), expected.size());
            for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
        }
    }
}

TEST(MultiFile, TheFilesMayBeGivenInAnyOrder) {
    const std::vector<std::u16string> expected = SingleFileRows(ts::CatalogLayout::Sql2008);
    const SplitDatabase split(ts::CatalogLayout::Sql2008);
    const std::vector<std::vector<std::uint16_t>> orders = {{3, 1, 4}, {4, 3, 1}};
    for (const auto& order : orders) {
        test::ScratchDir dir;
        const auto paths = split.Write(dir);
        std::vector<fs::path> given;
        for (std::uint16_t id : order) given.push_back(paths.at(id));
        Recovery run(dir, given, SqlVersion::Sql2008, ScanMode::Standard);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        EXPECT_EQ(run.session.SourcePath(), paths.at(1));
        EXPECT_EQ(run.SavedRows(), expected);
    }
}

// The primary file's allocation map covers the primary's pages only: the bytes it
// holds past the primary's end must not give up the pages of the secondary files,
// which the session numbers after the primary's.
TEST(MultiFile, ThePrimarysAllocationMapLeavesTheSecondaryPagesAlone) {
    const std::vector<std::u16string> expected = SingleFileRows(ts::CatalogLayout::Sql2008);
    SplitDatabase split(ts::CatalogLayout::Sql2008);
    ts::MdfBuilder& primary = split.files.at(1);
    primary.setPage(1, ts::pfsPage(primary.pageCount()));
    test::ScratchDir dir;
    const auto paths = split.Write(dir);
    Recovery run(dir, {paths.at(1), paths.at(3), paths.at(4)}, SqlVersion::Sql2008, ScanMode::Standard);
    ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
    ASSERT_EQ(run.session.Allocation().IntactIntervals(), 1u);
    EXPECT_EQ(run.SavedRows(), expected);
}

TEST(MultiFile, AMissingSecondaryFileLeavesItsTablesIncompleteAndTheRestWhole) {
    const SplitDatabase split(ts::CatalogLayout::Sql2008);
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard" : "advanced");
        test::ScratchDir dir;
        const auto paths = split.Write(dir);
        Recovery run(dir, {paths.at(1), paths.at(3)}, SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        ASSERT_TRUE(AccountUserTables(run.session));
        const TableAccounts& accounts = run.session.Accounts();
        // Orders: pages 3 and 6 of six lie in file 4 (the last one named by one link only,
        // counted as the file is proven missing by the gap of page 3). Notes: page 1 of three.
        EXPECT_EQ(accounts.at(kOrders), (TableAccount{.catalogRows = kOrderRows, .rowsRecovered = kOrderRows - 2 * kRowsPerPage,
                                                      .pagesUnreadable = 2}));
        EXPECT_EQ(accounts.at(kNotes), (TableAccount{.catalogRows = kNoteRows, .rowsRecovered = kNoteRows - kRowsPerPage,
                                                     .pagesUnreadable = 1}));
        EXPECT_EQ(accounts.at(kLocal), (TableAccount{.catalogRows = 1, .rowsRecovered = 1}));
        const std::map<std::uint16_t, std::set<std::uint32_t>> absent = {{4, {kOrders, kNotes}}};
        EXPECT_EQ(run.session.AbsentFiles(), absent);
        const std::vector<std::u16string> lines = AbsentFileLines(run.session);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], u"File id 4 of the database was not given; tables with pages there are incomplete: "
                            u"dbo.Orders, dbo.Notes");
    }
}

TEST(MultiFile, ADamagedSecondaryFileCostsOnlyItsDamagedPages) {
    const std::vector<std::u16string> expected = SingleFileRows(ts::CatalogLayout::Sql2008);
    SplitDatabase split(ts::CatalogLayout::Sql2008);
    {
        // A garbage file header page: the file is placed by the ids its pages carry.
        test::ScratchDir dir;
        split.files.at(3).fillGarbage(0, 77);
        const auto paths = split.Write(dir);
        Recovery run(dir, {paths.at(4), paths.at(1), paths.at(3)}, SqlVersion::Sql2008, ScanMode::Standard);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        EXPECT_EQ(run.SavedRows(), expected);
    }
    // An Orders data page of file 3 zeroed: that table loses its rows, the others stay whole.
    test::ScratchDir dir;
    const std::uint32_t page = split.db.placement(kOrders).dataPages[1];
    auto bytes = split.files.at(3).page(page);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto paths = split.Write(dir);
    Recovery run(dir, {paths.at(1), paths.at(3), paths.at(4)}, SqlVersion::Sql2008, ScanMode::Standard);
    ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
    ASSERT_TRUE(AccountUserTables(run.session));
    EXPECT_EQ(run.session.Accounts().at(kOrders),
              (TableAccount{.catalogRows = kOrderRows, .rowsRecovered = kOrderRows - kRowsPerPage, .pagesUnreadable = 1}));
    EXPECT_FALSE(run.session.Accounts().at(kNotes).Incomplete());
    EXPECT_FALSE(run.session.Accounts().at(kLocal).Incomplete());
    EXPECT_TRUE(run.session.AbsentFiles().empty());
}

TEST(MultiFile, FilesThatCannotMakeOneDatabaseAreRefusedByName) {
    const SplitDatabase split(ts::CatalogLayout::Sql2008);
    ts::MdfBuilder foreign = split.files.at(3);
    ts::writeFileHeaderPage(foreign, kOtherBinding, 3, 2);
    ts::MdfBuilder twin = split.files.at(4);
    ts::writeFileHeaderPage(twin, kBinding, 3, 2);
    ts::MdfBuilder nameless;
    nameless.fillGarbage(3, 5);
    struct Case {
        const char* name;
        const ts::MdfBuilder* extra;
        std::vector<std::uint16_t> ids;  // of the split's files given beside it
        std::u16string says;
    };
    const Case cases[] = {
        {"another database", &foreign, {1, 4}, u"extra.ndf belongs to another database"},
        {"two files with id 3", &twin, {1, 3}, u"both hold file id 3 of the database"},
        {"no id to tell", &nameless, {1}, u"extra.ndf: which file of the database this is cannot be told"},
        {"no primary file", nullptr, {3, 4}, u"None of the given files is the primary data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        const auto paths = split.Write(dir);
        std::vector<fs::path> given;
        for (std::uint16_t id : c.ids) given.push_back(paths.at(id));
        if (c.extra != nullptr) {
            c.extra->writeTo(dir / "extra.ndf");
            given.push_back(dir / "extra.ndf");
        }
        Recovery run(dir, given, SqlVersion::Sql2008, ScanMode::Standard);
        EXPECT_FALSE(run.parsed);
        EXPECT_NE(run.session.ErrorText().find(c.says), std::u16string::npos) << ToUtf8(run.session.ErrorText());
        EXPECT_TRUE(run.session.Results().objects.empty());
    }
}

}  // namespace
}  // namespace pendrel
