// The files and filegroups a primary file's catalog names (tests/support/file_list
// writes the file list as sysfiles1 on 2000, object 76 on 2005 and sys.sysprufiles
// later, and the filegroups as sysfilegroups or sys.sysclsobjs rows, from the public
// column lists of those tables): the sample of tests/support/multi_file_sample, spread
// over a primary and two secondary files, whose catalog also names a fifth file that
// holds none of its pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog_filegroups.h"
#include "engine/catalog_files.h"
#include "engine/table_fetch.h"
#include "export/save_run_items.h"
#include "export_harness.h"
#include "tests/support/multi_file_sample.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace fs = std::filesystem;

using namespace ts::multi_file_sample;

struct Layout {
    ts::CatalogLayout written;
    SqlVersion read;
};
constexpr Layout kLayouts[] = {{ts::CatalogLayout::Sql2000, SqlVersion::Sql2000},
                               {ts::CatalogLayout::Sql2005, SqlVersion::Sql2005},
                               {ts::CatalogLayout::Sql2008, SqlVersion::Sql2008}};

// The sample's files written into `dir`, by file id.
std::map<std::uint16_t, fs::path> WriteSample(const test::ScratchDir& dir, ts::CatalogLayout layout, bool namesFiles) {
    return ts::MultiFileSample(layout, {.namesFiles = namesFiles}).write(dir / "");
}

// Schema.sql of a save of every object of the recovery, into `out`.
std::u16string SavedSchema(CVantorSQLParser& session, const fs::path& out) {
    fs::create_directories(out);
    RunSave(session, SaveTarget{true, out, nullptr, false}, AllSaveItems(BuildObjectTree(session.Results(), u"x.mdf")));
    return test::ScriptText(out / "Schema.sql");
}

TEST(CatalogFileList, TheFilesTheCatalogNamesAreListedAndTheMissingOnesReportedWithTheirTables) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(static_cast<int>(layout.written));
        test::ScratchDir dir;
        const auto paths = WriteSample(dir, layout.written, true);
        test::ScannedFile run({paths.at(3), paths.at(1)}, dir / "temp", layout.read, ScanMode::Standard);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        std::vector<CatalogFile> expected;
        for (const ts::FileListRow& row : fileList()) {
            // The 2000 rows keep no filegroup; the log is told by its status there.
            const std::uint16_t group = layout.written == ts::CatalogLayout::Sql2000 ? 0 : row.filegroupId;
            expected.push_back({row.fileId, group, row.filegroupId == 0, row.logicalName, row.physicalName});
        }
        EXPECT_EQ(run.session.CatalogFiles(), expected);
        // The catalog's pointers of Notes name its first data page in file 3 and its first text page in file 4.
        EXPECT_EQ(run.session.TablesByPointedFile().at(3), std::set<std::uint32_t>{kNotes});
        EXPECT_EQ(run.session.TablesByPointedFile().at(4), std::set<std::uint32_t>{kNotes});
        EXPECT_TRUE(run.session.TablesByPointedFile().at(1).contains(kLocal));
        ASSERT_TRUE(AccountUserTables(run.session));
        // File 4 by its chains and pointers, file 5 by the list alone; the log (file 2) is never asked for.
        EXPECT_EQ(AbsentFileLines(run.session),
                  (std::vector<std::u16string>{
                      u"File id 4 (Shop_Notes, E:\\data\\shop_4.ndf) of the database was not given; tables with pages "
                      u"there are incomplete: dbo.Orders, dbo.Notes",
                      u"File id 5 (Shop_Archive, F:\\archive\\shop_5.ndf) of the database was not given; no table was "
                      u"found with pages there"}));
    }
}

// The list may span two pages: the first row of each file id stands. A given file that
// the list leaves out is said to be unnamed, and its pages are read all the same.
TEST(CatalogFileList, AGivenFileTheListLeavesOutIsSaidToBeUnnamedAndReadAllTheSame) {
    test::ScratchDir dir;
    auto paths = WriteSample(dir, ts::CatalogLayout::Sql2008, true);
    std::vector<ts::FileListRow> rows = fileList();
    rows.erase(rows.begin() + 3);  // file 4
    {
        // A second page of the list only adds the rows of ids the first lacks: file 4 stays named.
        ts::MdfBuilder primary = ts::MultiFileSample(ts::CatalogLayout::Sql2008, {.namesFiles = true}).files.at(1);
        ts::writeFileList(primary, ts::CatalogLayout::Sql2008, rows);
        primary.writeTo(paths.at(1));
        test::ScannedFile run({paths.at(1), paths.at(3), paths.at(4)}, dir / "temp", SqlVersion::Sql2008,
                              ScanMode::Standard);
        ASSERT_TRUE(run.parsed);
        EXPECT_EQ(run.session.CatalogFiles().size(), 5u);
    }
    // A primary whose only list leaves out file 4.
    ts::MdfBuilder unnamed = ts::MultiFileSample(ts::CatalogLayout::Sql2008).files.at(1);
    ts::writeFileList(unnamed, ts::CatalogLayout::Sql2008, rows);
    unnamed.writeTo(paths.at(1));
    test::ScannedFile run({paths.at(1), paths.at(3), paths.at(4)}, dir / "temp2", SqlVersion::Sql2008,
                          ScanMode::Advanced);
    ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
    ASSERT_TRUE(AccountUserTables(run.session));
    EXPECT_EQ(AbsentFileLines(run.session),
              (std::vector<std::u16string>{
                  u"File id 5 (Shop_Archive, F:\\archive\\shop_5.ndf) of the database was not given; no table was "
                  u"found with pages there",
                  FromUtf8(paths.at(4).string()) + u" holds file id 4, which the catalog of the primary file does not "
                                                   u"name; its pages are read all the same"}));
    EXPECT_FALSE(run.session.Accounts().at(kNotes).Incomplete());
}

// A primary whose list page is damaged names no file: the recovery says nothing of
// files it cannot know, and a given secondary file is not called unnamed.
TEST(CatalogFileList, AListThatCannotBeReadNamesNoFile) {
    test::ScratchDir dir;
    auto paths = WriteSample(dir, ts::CatalogLayout::Sql2008, true);
    ts::MdfBuilder primary = ts::MultiFileSample(ts::CatalogLayout::Sql2008, {.namesFiles = true}).files.at(1);
    const std::uint32_t list = primary.pageCount() - 1;  // the list is the page written last
    ASSERT_EQ(PageHeader::read(primary.page(list)).objectId, 24u);
    primary.fillGarbage(list, 7);
    primary.writeTo(paths.at(1));
    test::ScannedFile run({paths.at(1), paths.at(3), paths.at(4)}, dir / "temp", SqlVersion::Sql2008,
                          ScanMode::Standard);
    ASSERT_TRUE(run.parsed);
    EXPECT_TRUE(run.session.CatalogFiles().empty());
    ASSERT_TRUE(AccountUserTables(run.session));
    EXPECT_TRUE(AbsentFileLines(run.session).empty());
}

// Schema.sql keeps a table's filegroup in a comment line right above its CREATE TABLE
// when it is not PRIMARY; that line is all that differs from the same database whose
// tables are all on PRIMARY.
TEST(TableFilegroup, SchemaNamesAFilegroupOtherThanPrimaryAboveTheCreateTable) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(static_cast<int>(layout.written));
        test::ScratchDir dir;
        std::u16string schemas[2];
        for (const bool namesFiles : {false, true}) {
            const fs::path folder = dir / (namesFiles ? "named" : "plain");
            fs::create_directories(folder);
            const auto paths = ts::MultiFileSample(layout.written, {.namesFiles = namesFiles}).write(folder / "");
            test::ScannedFile run({paths.at(1), paths.at(3), paths.at(4)}, folder / "temp", layout.read,
                                  ScanMode::Standard);
            ASSERT_TRUE(run.parsed);
            schemas[namesFiles] = SavedSchema(run.session, folder / "out");
        }
        const std::u16string note = u"-- filegroup [Shop]]Data]\r\n";
        for (const char16_t* table : {u"Orders", u"Notes"}) {
            EXPECT_NE(schemas[1].find(note + u" CREATE TABLE [dbo].[" + std::u16string(table) + u"]("), std::u16string::npos)
                << ToUtf8(table);
        }
        // Local, on PRIMARY, has none.
        EXPECT_EQ(test::Count(schemas[1], u"-- filegroup"), 2u);
        EXPECT_EQ(test::Count(schemas[0], u"-- filegroup"), 0u);
        std::u16string withoutNotes = schemas[1];
        for (auto at = withoutNotes.find(note); at != std::u16string::npos; at = withoutNotes.find(note)) {
            withoutNotes.erase(at, note.size());
        }
        EXPECT_EQ(withoutNotes, schemas[0]);
    }
}

TEST(TableFilegroup, TheNoteQuotesTheNameAndKeepsItOnOneLine) {
    const struct {
        TableFilegroup filegroup;
        std::u16string note;
    } cases[] = {
        {{1, u"PRIMARY"}, u""},
        {{0, u""}, u""},
        {{3, u"Archive"}, u"-- filegroup [Archive]\r\n"},
        {{3, u"a]b"}, u"-- filegroup [a]]b]\r\n"},
        // A line break would end the comment and make the rest of the name a statement.
        {{4, u"x\r\nDROP TABLE t"}, u"-- filegroup [x??DROP TABLE t]\r\n"},
        {{5, u""}, u"-- filegroup id 5 (its name was not found)\r\n"},
    };
    for (const auto& one : cases) EXPECT_EQ(FilegroupNote(one.filegroup), one.note) << ToUtf8(one.filegroup.name);
}

}  // namespace
}  // namespace pendrel
