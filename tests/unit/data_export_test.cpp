// Batch-file saves of generated databases: Schema.sql and the data scripts, identity,
// timestamp columns, large binary values and their bulk files, hostile names, the
// rollover of data scripts, a table without columns and a full disk.
#include "export/data_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "platform/descriptor.h"

#include "export/save_run_report.h"
#include "export_harness.h"
#include "file_size_limit.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;
namespace fs = std::filesystem;

constexpr std::u16string_view kGo = u"\r\nGO\r\n";

testsupport::Bytes Pattern(std::size_t n, std::uint8_t seed) {
    testsupport::Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// Length as 4 bytes little-endian, then the value.
std::vector<std::uint8_t> BulkFileOf(const testsupport::Bytes& value) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size() + 4);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value.size() >> shift));
    for (std::uint8_t b : value) bytes.push_back(b);
    return bytes;
}

// The bulk file paths that the script's BULK INSERT statements name, in script order.
std::vector<fs::path> BulkPaths(const std::u16string& script) {
    std::vector<fs::path> paths;
    const std::u16string from = u" FROM '";
    for (auto at = script.find(u"BULK INSERT "); at != std::u16string::npos; at = script.find(u"BULK INSERT ", at + 1)) {
        const auto begin = script.find(from, at) + from.size();
        std::u16string path;
        for (auto i = begin; i < script.size(); ++i) {
            if (script[i] == u'\'' && i + 1 < script.size() && script[i + 1] == u'\'') {
                path.push_back(u'\'');
                ++i;
            } else if (script[i] == u'\'') {
                break;
            } else {
                path.push_back(script[i]);
            }
        }
        paths.emplace_back(ToUtf8(path));
    }
    return paths;
}

TEST(DataExport, RowsBecomeInsertStatementsWithoutTheirTimestamps) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "T",
                         {Column("Id", sqltype::kInt).notNull().withIdentity(1, 1), Column("Name", sqltype::kNVarChar, 40),
                          Column("Stamp", sqltype::kTimestamp), Column("Note", sqltype::kVarChar, 10)}));
    db.addRow(101, {val::int32(1), val::nvarchar("Ann"), val::raw(Pattern(8, 1)), val::varchar("it's")});
    db.addRow(101, {val::int32(2), val::null(), val::raw(Pattern(8, 2)), val::varchar("")});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    const SaveReport report = run.Save(run.BatchTarget());

    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
              u" CREATE TABLE [dbo].[T]( [Id] [int]  IDENTITY(1,1) , [Name] [nvarchar](20) , [Stamp] [timestamp] , "
              u"[Note] [varchar](10) COLLATE SQL_Latin1_General_CP1_CI_AS , )\r\nGO\r\n\r\n");
    const std::u16string on = u"SET IDENTITY_INSERT [dbo].[T] ON\r\nINSERT INTO [dbo].[T]( [Id], [Name], [Note] )\r\n";
    const std::u16string off = u"\r\nSET IDENTITY_INSERT [dbo].[T] OFF\r\nGO\r\n";
    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Data0.sql"),
              on + u"SELECT 1, N'Ann', 'it''s'" + off + on + u"SELECT 2, NULL, ''" + off);
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_TRUE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 2u);
    EXPECT_EQ(report.scripts, (std::vector<fs::path>{run.savingFolder() / "Schema.sql", run.savingFolder() / "Data0.sql"}));
    EXPECT_TRUE(report.errorLines.empty());
    EXPECT_FALSE(run.session().exporting);
}

TEST(DataExport, IdentityClausesAndIdentityInsert) {
    const struct {
        std::int64_t seed;
        std::int64_t increment;
        bool withoutIdentity;
        bool identity;
    } cases[] = {
        {1, 1, false, true},
        {-5, 2, false, true},
        {0, 1, false, true},  // a seed of 0 is an identity like any other
        {1, 1, true, false},  // the option leaves every identity out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + "," + std::to_string(c.increment) + (c.withoutIdentity ? " without" : ""));
        test::ScratchDir dir;
        DatabaseBuilder db;
        db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt).notNull().withIdentity(c.seed, c.increment)}));
        db.addRow(101, {val::int32(9)});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        run.Save(run.BatchTarget(c.withoutIdentity));
        const std::u16string clause = u" IDENTITY(" + FromUtf8(std::to_string(c.seed) + "," + std::to_string(c.increment)) + u") ";
        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                  u" CREATE TABLE [dbo].[T]( [Id] [int] " + (c.identity ? clause : u"") + u", )\r\nGO\r\n\r\n");
        const std::u16string insert = u"\r\nINSERT INTO [dbo].[T]( [Id] )\r\nSELECT 9";
        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Data0.sql"),
                  c.identity ? u"SET IDENTITY_INSERT [dbo].[T] ON" + insert + u"\r\nSET IDENTITY_INSERT [dbo].[T] OFF\r\nGO\r\n"
                             : insert + u"\r\nGO\r\n");
    }
}

// The identity value is as wide as the column's type (a smallint's is 7 bytes long);
// every integer and decimal width keeps its identity, in both catalog layouts.
TEST(DataExport, IdentityOfEveryIntegerAndDecimalWidth) {
    const struct {
        Column column;
        std::int64_t seed;
        std::int64_t increment;
        std::u16string type;
    } cases[] = {
        {Column("Id", sqltype::kTinyInt), 5, 1, u"[tinyint]"},
        {Column("Id", sqltype::kSmallInt), 1, 1, u"[smallint]"},
        {Column("Id", sqltype::kSmallInt), -300, -2, u"[smallint]"},
        {Column("Id", sqltype::kInt), 100000, 7, u"[int]"},
        {Column("Id", sqltype::kBigInt), 10000000000, 3000000000, u"[bigint]"},
        {Column("Id", sqltype::kDecimal).withPrecision(18, 0), 1000000000000, 10, u"[decimal](18, 0)"},
        {Column("Id", sqltype::kNumeric).withPrecision(5, 0), -99, 1, u"[numeric](5, 0)"},
    };
    for (const auto layout : {testsupport::CatalogLayout::Sql2000, testsupport::CatalogLayout::Sql2008}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.type) + " " + std::to_string(c.seed) + (layout == testsupport::CatalogLayout::Sql2000 ? " 2000" : " 2008"));
            test::ScratchDir dir;
            DatabaseBuilder db(DatabaseBuilder::Options{.layout = layout, .bootVersion = layout == testsupport::CatalogLayout::Sql2000 ? std::int16_t{539} : std::int16_t{661}});
            Column id = c.column;
            db.addTable(TableDef(101, "T", {id.notNull().withIdentity(c.seed, c.increment), Column("N", sqltype::kInt)}));
            // The row's own value: the first of the identity value's three.
            testsupport::Bytes value = testsupport::identityValue(Column(c.column).withIdentity(c.seed, 1));
            value.resize(static_cast<std::size_t>(testsupport::storedLength(c.column)));
            db.addRow(101, {val::raw(value), val::int32(4)});
            db.build();
            test::ExportSession run(dir, db, layout == testsupport::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008);
            run.Save(run.BatchTarget(false));
            const std::u16string schema = test::ScriptText(run.savingFolder() / "Schema.sql");
            const std::u16string clause = u"[Id] " + c.type + u"  IDENTITY(" +
                                          FromUtf8(std::to_string(c.seed) + "," + std::to_string(c.increment)) + u") ,";
            EXPECT_NE(schema.find(clause), std::u16string::npos) << ToUtf8(schema);
            const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
            EXPECT_EQ(data.rfind(u"SET IDENTITY_INSERT [", 0), 0u) << ToUtf8(data);
            EXPECT_NE(data.find(u"SET IDENTITY_INSERT [dbo].[T] OFF"), std::u16string::npos);
        }
    }
}

TEST(DataExport, TwoLargeBinaryColumnsOfOneRow) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "P",
                         {Column("Id", sqltype::kInt), Column("A", sqltype::kImage), Column("B", sqltype::kVarBinary, -1)}));
    const testsupport::Bytes a = Pattern(5000, 3);
    const testsupport::Bytes b = Pattern(9000, 4);
    db.addRow(101, {val::int32(1), val::image(a), testsupport::LargeValue{b}});
    db.addRow(101, {val::int32(2), val::null(), val::null()});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    const SaveReport report = run.Save(run.BatchTarget());
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_EQ(report.objects[0].rows, 2u);
    EXPECT_EQ(report.bulkFiles, 2u);

    const std::u16string script = test::ScriptText(run.savingFolder() / "Data0.sql");
    const std::vector<fs::path> bulk = BulkPaths(script);
    ASSERT_EQ(bulk.size(), 2u);
    for (const fs::path& path : bulk) {
        EXPECT_EQ(path.parent_path(), run.savingFolder());
        EXPECT_TRUE(path.filename().string().ends_with("_Bulk"));
    }
    EXPECT_EQ(test::ReadAll(bulk[0]), BulkFileOf(a));
    EXPECT_EQ(test::ReadAll(bulk[1]), BulkFileOf(b));
    auto load = [](std::u16string_view table, const fs::path& path) {
        return u"\r\nCREATE TABLE [dbo].[" + std::u16string(table) + u"]( BulkData image )\r\nBULK INSERT [" +
               std::u16string(table) + u"] FROM '" + FromUtf8(path.string()) + u"' WITH (DATAFILETYPE  = 'native')";
    };
    EXPECT_EQ(script, load(u"_A_BulkTemp", bulk[0]) + load(u"_B_BulkTemp", bulk[1]) +
                          u"\r\nINSERT INTO [dbo].[P]( [Id], [A], [B] )\r\n"
                          u"SELECT 1, [_A_BulkTemp].BulkData, [_B_BulkTemp].BulkData FROM [_A_BulkTemp], [_B_BulkTemp]" +
                          std::u16string(kGo) + u"\r\nDROP TABLE [_A_BulkTemp], [_B_BulkTemp]" +
                          u"\r\nINSERT INTO [dbo].[P]( [Id], [A], [B] )\r\nSELECT 2, NULL, NULL" + std::u16string(kGo));
    // The scratch files of the values went with their page.
    EXPECT_FALSE(fs::exists(CFileManager(run.owner().TemporaryFolder()).ScratchFolder()));
}

// A value above the in-memory bound is held in a scratch file while its page is
// written; the folder is emptied after such a page, and left alone after the others.
TEST(DataExport, ScratchFilesOfLargeValuesGoWithTheirPage) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "D", {Column("Id", sqltype::kInt), Column("Body", sqltype::kVarChar, -1)}));
    // The large value comes on a later page than the first, after pages with none.
    constexpr int kShortRows = 800;
    for (int k = 0; k < kShortRows; ++k) db.addRow(101, {val::int32(k), val::varchar("short row " + std::to_string(k))});
    const std::string body((3 << 20) / 2, 'q');
    db.addRow(101, {val::int32(kShortRows), testsupport::LargeValue{testsupport::rawBytes(body)}});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    const fs::path scratch = CFileManager(run.owner().TemporaryFolder()).ScratchFolder();
    bool scratchFileSeen = false;
    run.stopWhen = [&] {
        if (fs::exists(scratch) && !fs::is_empty(scratch)) scratchFileSeen = true;
        return false;
    };
    const SaveReport report = run.Save(run.BatchTarget());
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_EQ(report.objects[0].rows, kShortRows + 1u);
    EXPECT_TRUE(scratchFileSeen) << "the value was not held in a scratch file";
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_NE(test::ScriptText(run.savingFolder() / "Data0.sql").find(FromUtf8(body)), std::u16string::npos);
}

TEST(DataExport, NamesHoldingBracketsAndApostrophesStayNames) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addSchema(5, "O'Ne]il");
    db.addTable(TableDef(101, "Ta]b'le", {Column("c]o'l", sqltype::kVarChar, 20), Column("im]g", sqltype::kImage)}, 5));
    const testsupport::Bytes picture = Pattern(300, 5);
    db.addRow(101, {val::varchar("x'); DROP TABLE t; --"), val::image(picture)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    run.setSavingFolder(dir / "sa've");
    fs::create_directories(run.savingFolder());
    run.Save(run.BatchTarget());

    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
              u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = 'O''Ne]il') "
              u"EXEC('CREATE SCHEMA [O''Ne]]il] AUTHORIZATION [dbo]')\r\n"
              u" CREATE TABLE [O'Ne]]il].[Ta]]b'le]( [c]]o'l] [varchar](20) COLLATE SQL_Latin1_General_CP1_CI_AS , [im]]g] [image] , )\r\nGO\r\n\r\n");
    const std::u16string script = test::ScriptText(run.savingFolder() / "Data0.sql");
    const std::vector<fs::path> bulk = BulkPaths(script);
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(test::ReadAll(bulk[0]), BulkFileOf(picture));
    std::u16string folderLiteral = FromUtf8(bulk[0].string());
    folderLiteral.replace(folderLiteral.find(u"sa've"), 5, u"sa''ve");
    EXPECT_EQ(script, u"\r\nCREATE TABLE [dbo].[_im]]g_BulkTemp]( BulkData image )\r\nBULK INSERT [_im]]g_BulkTemp] FROM '" +
                          folderLiteral + u"' WITH (DATAFILETYPE  = 'native')" +
                          u"\r\nINSERT INTO [O'Ne]]il].[Ta]]b'le]( [c]]o'l], [im]]g] )\r\n"
                          u"SELECT 'x''); DROP TABLE t; --', [_im]]g_BulkTemp].BulkData FROM [_im]]g_BulkTemp]" +
                          std::u16string(kGo) + u"\r\nDROP TABLE [_im]]g_BulkTemp]");
}

TEST(DataExport, OwnersOfThe2000LayoutAreDroppedFromTargets) {
    test::ScratchDir dir;
    DatabaseBuilder db(DatabaseBuilder::Options{.layout = CatalogLayout::Sql2000, .bootVersion = 539});
    db.addSchema(5, "joe");
    db.addTable(TableDef(101, "Orders", {Column("Id", sqltype::kInt)}, 5));
    db.addTable(TableDef(102, "Items", {Column("Id", sqltype::kInt)}, 1));
    db.addRow(101, {val::int32(1)});
    db.addRow(102, {val::int32(2)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2000);
    run.Save(run.BatchTarget());
    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
              u" CREATE TABLE [dbo].[Items]( [Id] [int] , )\r\nGO\r\n\r\n"
              u" CREATE TABLE [Orders]( [Id] [int] , )\r\nGO\r\n\r\n");
    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Data0.sql"),
              u"\r\nINSERT INTO [dbo].[Items]( [Id] )\r\nSELECT 2" + std::u16string(kGo) +
                  u"\r\nINSERT INTO [Orders]( [Id] )\r\nSELECT 1" + std::u16string(kGo));
}

// Statements of a data script: each begins with CR LF INSERT or SET and ends with GO.
std::vector<std::u16string> Statements(const std::u16string& script) {
    std::vector<std::u16string> statements;
    std::size_t begin = 0;
    for (auto end = script.find(kGo); end != std::u16string::npos; end = script.find(kGo, begin)) {
        statements.push_back(script.substr(begin, end + kGo.size() - begin));
        begin = end + kGo.size();
    }
    EXPECT_EQ(begin, script.size()) << "a data script ends in the middle of a statement";
    return statements;
}

TEST(DataExport, DataScriptsRollOverBetweenStatementsAndContinueAcrossTables) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "Big", {Column("Id", sqltype::kInt), Column("Body", sqltype::kText)}));
    db.addTable(TableDef(102, "Small", {Column("Id", sqltype::kInt)}));
    constexpr int kBigRows = 12;
    for (int k = 0; k < kBigRows; ++k) {
        db.addRow(101, {val::int32(k), val::text(std::string(200000, static_cast<char>('a' + k)))});
    }
    db.addRow(102, {val::int32(77)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    const SaveReport report = run.Save(run.BatchTarget());
    ASSERT_EQ(report.objects.size(), 2u);
    EXPECT_EQ(report.objects[0].rows, static_cast<std::uint64_t>(kBigRows));
    EXPECT_EQ(report.objects[1].rows, 1u);

    // Each row takes about 400 KB, so a script holds six rows and passes 2 MiB with its sixth.
    std::vector<std::u16string> all;
    std::int32_t n = 0;
    for (; fs::exists(run.savingFolder() / ("Data" + std::to_string(n) + ".sql")); ++n) {
        const fs::path path = run.savingFolder() / ("Data" + std::to_string(n) + ".sql");
        const std::u16string script = test::ScriptText(path);
        const std::vector<std::u16string> statements = Statements(script);
        ASSERT_FALSE(statements.empty());
        const auto length = static_cast<std::int64_t>(fs::file_size(path));
        const auto lastLength = static_cast<std::int64_t>(statements.back().size() * 2);
        const bool last = !fs::exists(run.savingFolder() / ("Data" + std::to_string(n + 1) + ".sql"));
        if (!last) {
            EXPECT_GT(length, kDataFileRollover) << path;
            EXPECT_LE(length - lastLength, kDataFileRollover) << path;
        }
        all.insert(all.end(), statements.begin(), statements.end());
    }
    EXPECT_EQ(n, 3);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kBigRows + 1));
    for (int k = 0; k < kBigRows; ++k) {
        EXPECT_TRUE(all[k].starts_with(u"\r\nINSERT INTO [dbo].[Big]( [Id], [Body] )\r\nSELECT " +
                                       FromUtf8(std::to_string(k)) + u", '" + std::u16string(10, u'a' + k)));
    }
    // The second table continues in the last script rather than starting again at Data0.
    EXPECT_EQ(all.back(), u"\r\nINSERT INTO [dbo].[Small]( [Id] )\r\nSELECT 77" + std::u16string(kGo));
    EXPECT_EQ(test::Count(test::ScriptText(run.savingFolder() / "Data2.sql"), u"INSERT INTO"), 1u);
    EXPECT_EQ(report.scripts.size(), 4u);
    EXPECT_EQ(report.scripts.back(), run.savingFolder() / "Data2.sql");
}

TEST(DataExport, EverySaveStartsAgainAtDataZero) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt)}));
    db.addRow(101, {val::int32(1)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    run.Save(run.BatchTarget());
    run.session().Save().dataFileNumber = 6;  // as a long earlier save would leave it
    run.setSavingFolder(dir / "second");
    fs::create_directories(run.savingFolder());
    const SaveReport second = run.Save(run.BatchTarget());
    EXPECT_EQ(second.scripts, (std::vector<fs::path>{run.savingFolder() / "Schema.sql", run.savingFolder() / "Data0.sql"}));
}

TEST(DataExport, ATableWithoutColumnsIsLoggedAsIncompleteAndNotWritten) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "Empty", {}));
    db.addTable(TableDef(102, "T", {Column("Id", sqltype::kInt)}));
    db.addRow(102, {val::int32(3)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    const SaveReport report = run.Save(run.BatchTarget());
    ASSERT_EQ(report.objects.size(), 2u);
    EXPECT_EQ(report.objects[0].item.name, u"dbo.Empty");
    EXPECT_FALSE(report.objects[0].saved);
    EXPECT_TRUE(report.objects[1].saved);
    // A table whose columns are lost is an incomplete table, whatever rows it had.
    const std::u16string incomplete =
        u"dbo.Empty:  incomplete: catalog rows 0, rows recovered 0, not recovered 0, records not decodable 0, "
        u"pages unreadable 0, columns incomplete: no column of the table was found in the catalog.";
    EXPECT_EQ(report.errorLines,
              (std::vector<std::u16string>{u"dbo.Empty:  No column is present there in the table.", incomplete}));
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"dbo.Empty:  No column is present there in the table.",
                                                        ToUtf8(incomplete)}));
    EXPECT_TRUE(report.Losses().Lossy());
    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"), u" CREATE TABLE [dbo].[T]( [Id] [int] , )\r\nGO\r\n\r\n");
}

TEST(DataExport, AFullDiskStopsTheRunAndKeepsWhatWasWritten) {
    const struct {
        std::string fullFile;
        bool definitionWritten;
    } cases[] = {{"Data0.sql", true}, {"Schema.sql", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullFile);
        test::ScratchDir dir;
        DatabaseBuilder db;
        db.addTable(TableDef(101, "A", {Column("Id", sqltype::kInt)}));
        db.addTable(TableDef(102, "B", {Column("Id", sqltype::kInt)}));
        db.addRow(101, {val::int32(1)});
        db.addRow(101, {val::int32(2)});
        db.addRow(102, {val::int32(3)});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        fs::create_symlink("/dev/full", run.savingFolder() / c.fullFile);
        const SaveReport report = run.Save(run.BatchTarget());
        EXPECT_EQ(run.owner().abortRequests, 1);
        EXPECT_TRUE(report.stopped);
        EXPECT_FALSE(report.fileError.empty());
        // The first table ends with the failed write; the second is never reached. A
        // table whose rows could not be written is not saved, even when its definition was.
        ASSERT_EQ(report.objects.size(), 1u);
        EXPECT_FALSE(report.objects[0].saved);
        EXPECT_EQ(report.objects[0].rows, 0u);
        EXPECT_EQ(report.outputErrors, std::vector<std::string>{report.fileError});
        EXPECT_NE(report.fileError.find((run.savingFolder() / c.fullFile).string()), std::string::npos);
        if (c.definitionWritten) {
            EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                      u" CREATE TABLE [dbo].[A]( [Id] [int] , )\r\nGO\r\n\r\n");
        }
        const std::vector<std::string> log = run.LogLines();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], "Process aborted.");
        EXPECT_EQ(log[1], "dbo.A:  " + report.fileError);
    }
}

// Rows are written many at a time; a disk that fills up in the middle of such a write
// leaves the data script on its last whole statement, and the report counts exactly
// the rows the script holds.
TEST(DataExport, AFullDiskMidwayCountsExactlyTheRowsTheScriptHolds) {
    // The second case fills the disk inside the second megabyte of script, a buffer
    // written on the writing thread while the save goes on with the next rows; in the
    // third, a second buffer waits behind the one that fails, and is not written.
    const struct {
        int rows;
        std::uintmax_t diskBytes;
    } cases[] = {{2000, 40000}, {12000, 1500000}, {20000, 40000}};
    // Rows formatted on the save's thread alone, and on one or three workers beside it.
    for (const auto& c : cases) for (const unsigned workers : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(workers) + " workers");
        test::ScratchDir dir;
        DatabaseBuilder db;
        db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt), Column("Name", sqltype::kVarChar, 40)}));
        for (int k = 0; k < c.rows; ++k) db.addRow(101, {val::int32(k), val::varchar("row number " + std::to_string(k))});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        run.session().Save().formatWorkers = workers;
        SaveReport report;
        {
            test::FileSizeLimit limit(c.diskBytes);
            report = run.Save(run.BatchTarget());
        }
        EXPECT_TRUE(report.stopped);
        ASSERT_EQ(report.objects.size(), 1u);
        EXPECT_FALSE(report.objects[0].saved);
        const fs::path data = run.savingFolder() / "Data0.sql";
        EXPECT_EQ(report.outputErrors, std::vector<std::string>{"cannot write " + data.string() + ": File too large"});
        const std::u16string script = test::ScriptText(data);
        const std::vector<std::u16string> statements = Statements(script);
        ASSERT_FALSE(statements.empty());
        EXPECT_EQ(report.objects[0].rows, statements.size());
        EXPECT_LT(report.objects[0].rows, static_cast<std::uint64_t>(c.rows));
        EXPECT_TRUE(script.ends_with(kGo));
        EXPECT_TRUE(statements.back().starts_with(u"\r\nINSERT INTO [dbo].[T]( [Id], [Name] )\r\nSELECT " +
                                                  FromUtf8(std::to_string(statements.size() - 1)) + u", 'row number"));
        EXPECT_LE(fs::file_size(data), c.diskBytes);
        EXPECT_GT(fs::file_size(data) * 2, c.diskBytes);
        EXPECT_FALSE(fs::exists(run.savingFolder() / "Data1.sql"));
    }
}

// A saving folder that cannot be written (here gone before the save, as a read-only
// one fails the same way) used to give "Process Completed" with the tables counted as
// saved and no error: the first failed open now stops the run, is logged with the
// path, and nothing reached is counted as saved.
TEST(DataExport, AFolderThatCannotBeWrittenStopsTheRunWithTheReason) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "A", {Column("Id", sqltype::kInt)}));
    db.addTable(TableDef(102, "B", {Column("Id", sqltype::kInt)}));
    db.addRow(101, {val::int32(1)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    fs::remove_all(run.savingFolder());
    const SaveReport report = run.Save(run.BatchTarget());
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_FALSE(report.objects[0].saved);
    const std::string reason =
        "cannot open " + (run.savingFolder() / "Schema.sql").string() + ": No such file or directory";
    EXPECT_EQ(report.outputErrors, std::vector<std::string>{reason});
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"Process aborted.", "dbo.A:  " + reason}));
    EXPECT_TRUE(CompletionReportText(report).starts_with(u"Process stopped: an output could not be written."));
}

// A disk that fills up inside a row's statement group (temporary tables, their BULK
// INSERT, the INSERT and the drop) never leaves part of a group: wherever the data
// script is cut, it holds whole groups only, and the bulk files it names are there, no
// others. (The group used to be written piece by piece: a script could end in a
// CREATE TABLE and a BULK INSERT without the INSERT or the drop.) The groups are not
// written one by one: the bulk files of those cut off are removed by the write that
// finds it out.
TEST(DataExport, AFullDiskInsideAStatementGroupLeavesOnlyWholeGroups) {
    constexpr int kRows = 3;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "P", {Column("Id", sqltype::kInt), Column("A", sqltype::kImage),
                                    Column("B", sqltype::kVarBinary, -1)}));
    for (int row = 0; row < kRows; ++row) {
        db.addRow(101, {val::int32(row), val::image(Pattern(40 + row, 5)), testsupport::LargeValue{Pattern(60, 6)}});
    }
    db.build();
    // The whole script first, to cut it everywhere.
    std::uintmax_t whole = 0;
    {
        test::ScratchDir dir;
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        const SaveReport report = run.Save(run.BatchTarget());
        ASSERT_FALSE(report.stopped);
        ASSERT_EQ(report.bulkFiles, 2u * kRows);
        whole = fs::file_size(run.savingFolder() / "Data0.sql");
        ASSERT_GT(whole, fs::file_size(run.savingFolder() / "Schema.sql") + 1000);
    }
    // With workers, the bulk files are written on their threads and the groups on the save's.
    // (Bulk file names differ in length from run to run: the cuts stay clear of the end.)
    for (std::uintmax_t limit = whole - whole / 17; limit > whole / 3; limit -= whole / 17) {
        for (const unsigned workers : {0u, 1u, 3u}) {
            SCOPED_TRACE("disk full at byte " + std::to_string(limit) + " of " + std::to_string(whole) + ", " +
                         std::to_string(workers) + " workers");
            test::ScratchDir dir;
            test::ExportSession run(dir, db, SqlVersion::Sql2008);
            run.session().Save().formatWorkers = workers;
            SaveReport report;
            {
                test::FileSizeLimit full(limit);
                report = run.Save(run.BatchTarget());
            }
            EXPECT_TRUE(report.stopped);
            ASSERT_EQ(report.objects.size(), 1u);
            EXPECT_FALSE(report.objects[0].saved);
            const fs::path data = run.savingFolder() / "Data0.sql";
            const std::u16string script = fs::exists(data) ? test::ScriptText(data) : std::u16string();
            const std::uint64_t rows = test::Count(script, u"INSERT INTO [dbo].[P]");
            EXPECT_LT(rows, static_cast<std::uint64_t>(kRows));
            EXPECT_EQ(report.objects[0].rows, rows);
            EXPECT_EQ(test::Count(script, u"CREATE TABLE [dbo].[_"), 2 * rows);
            EXPECT_EQ(test::Count(script, u"BULK INSERT "), 2 * rows);
            EXPECT_EQ(test::Count(script, u"\r\nDROP TABLE [_A_BulkTemp], [_B_BulkTemp]"), rows);
            if (rows != 0) {
                EXPECT_TRUE(script.ends_with(u"DROP TABLE [_A_BulkTemp], [_B_BulkTemp]"));
            }
            EXPECT_EQ(report.bulkFiles, 2 * rows);
            for (const fs::path& path : BulkPaths(script)) EXPECT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(report.outputErrors, std::vector<std::string>{"cannot write " + data.string() + ": File too large"});
            ASSERT_FALSE(run.LogLines().empty());
            EXPECT_EQ(run.LogLines().back(), "dbo.P:  " + report.fileError);
        }
    }
}

}  // namespace
}  // namespace pendrel
