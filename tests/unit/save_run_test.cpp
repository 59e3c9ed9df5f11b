// The save run's selection, order, settings, stop handling and completion report.
#include "export/save_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/save_run_folder.h"
#include "export/save_run_report.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

CatalogResults Catalog() {
    CatalogResults r;
    r.ownerNames = {{1, u"dbo"}, {5, u"sales"}};
    r.objects = {
        {u"vTotals", "V ", 300, 1, 0},
        {u"Orders", "U ", 100, 1, 0},
        {u"usp_Load", "P ", 301, 1, 0},
        {u"Customers", "U ", 101, 5, 0},
        {u"PK_Orders", "PK", 200, 1, 100},
        {u"UQ_Orders_No", "UQ", 201, 1, 100},
        {u"CK_Orders_Qty", "C ", 202, 1, 100},
        {u"DF_Orders_Qty", "D ", 203, 1, 100},
        {u"PK_Customers", "PK", 204, 5, 101},
        {u"trOrders", "TR", 302, 1, 100},
        {u"fnTax", "FN", 303, 1, 0},
        {u"R_Positive", "R ", 304, 1, 0},
        {u"D_Zero", "D ", 305, 1, 0},
        {u"sysobjects", "S ", 4, 1, 0},
    };
    r.userTypeNames = {u"Phone"};
    return r;
}

std::vector<std::pair<std::u16string, ObjectKind>> NamesAndKinds(const std::vector<SaveItem>& items) {
    std::vector<std::pair<std::u16string, ObjectKind>> out;
    for (const SaveItem& item : items) out.emplace_back(item.name, item.kind);
    return out;
}

using K = ObjectKind;

TEST(SaveRunItems, EveryListedObjectExceptSystemTablesInRunOrder) {
    const std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(Catalog(), u"x.mdf"));
    EXPECT_EQ(NamesAndKinds(items), (std::vector<std::pair<std::u16string, ObjectKind>>{
                                        {u"dbo.Orders", K::Table},
                                        {u"sales.Customers", K::Table},
                                        {u"Phone", K::UserType},
                                        {u"dbo.D_Zero", K::Other},
                                        {u"dbo.R_Positive", K::Other},
                                        {u"dbo.fnTax", K::Other},
                                        {u"dbo.vTotals", K::Other},
                                        {u"dbo.usp_Load", K::Other},
                                        {u"dbo.trOrders", K::Other},
                                        {u"dbo.PK_Orders", K::PrimaryKey},
                                        {u"dbo.UQ_Orders_No", K::UniqueKey},
                                        {u"sales.PK_Customers", K::PrimaryKey},
                                        {u"dbo.CK_Orders_Qty", K::CheckConstraint},
                                        {u"dbo.DF_Orders_Qty", K::TableDefault},
                                    }));
    // Keys, constraints and defaults name their table for the export entry.
    for (const SaveItem& item : items) {
        const bool part = item.kind != K::Table && item.kind != K::UserType && item.kind != K::Other;
        EXPECT_EQ(item.tableName.empty(), !part) << ToUtf8(item.name);
    }
    EXPECT_EQ(items[11].tableName, u"sales.Customers");
}

TEST(SaveRunItems, NamedObjects) {
    const ObjectTree tree = BuildObjectTree(Catalog(), u"x.mdf");
    const struct {
        std::vector<std::u16string> names;
        std::vector<std::u16string> chosen;
        std::vector<std::u16string> unknown;
    } cases[] = {
        // A table brings its keys, constraints and defaults, which still come last.
        {{u"dbo.vTotals", u"dbo.Orders"},
         {u"dbo.Orders", u"dbo.vTotals", u"dbo.PK_Orders", u"dbo.UQ_Orders_No", u"dbo.CK_Orders_Qty", u"dbo.DF_Orders_Qty"},
         {}},
        {{u"dbo.PK_Orders", u"dbo.PK_Orders"}, {u"dbo.PK_Orders"}, {}},
        {{u"dbo.sysobjects", u"Phone"}, {u"dbo.sysobjects", u"Phone"}, {}},
        {{u"dbo.orders", u"Orders"}, {}, {u"dbo.orders", u"Orders"}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> unknown;
        std::vector<std::u16string> chosen;
        for (const SaveItem& item : NamedSaveItems(tree, c.names, unknown)) chosen.push_back(item.name);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(unknown, c.unknown);
    }
}

class RecordingExport : public ISaveObjectExport {
public:
    bool Export(CVantorSQLParser& session, const SaveItem& item) override {
        seen.push_back(item.name);
        dataFileNumbers.push_back(session.Save().dataFileNumber);
        session.Save().rowsWritten = 40 + seen.size();
        session.Save().dataFileNumber += 1;
        if (item.name == stopAfter) stop = true;
        return item.name != failing;
    }
    std::vector<std::u16string> seen;
    std::vector<std::int32_t> dataFileNumbers;
    std::u16string failing;
    std::u16string stopAfter;
    bool stop = false;
};

TEST(SaveRun, SettingsComeFirstAndAStopEndsTheRun) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    RecordingExport exporter;
    session.progressCallback = [&exporter] { return exporter.stop; };
    session.Save().dataFileNumber = 9;
    session.Save().lastFileError = "earlier";
    exporter.failing = u"dbo.B";
    exporter.stopAfter = u"dbo.B";
    const std::vector<SaveItem> items = {
        {u"dbo.A", K::Table, u"", u"Tables"}, {u"dbo.B", K::Table, u"", u"Tables"}, {u"dbo.V", K::Other, u"", u"Views"}};
    std::vector<std::size_t> progress;
    const SaveReport report =
        RunSave(session, SaveTarget{true, dir / "", nullptr, true}, items, exporter,
                [&](std::size_t done, std::size_t total, const SaveItem&) { progress.push_back(done * 10 + total); });

    EXPECT_TRUE(session.Save().withoutIdentity);
    EXPECT_EQ(exporter.seen, (std::vector<std::u16string>{u"dbo.A", u"dbo.B"}));
    EXPECT_EQ(exporter.dataFileNumbers, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(progress, (std::vector<std::size_t>{3, 13}));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.fileError, "");
    EXPECT_EQ(report.selected, 3u);
    ASSERT_EQ(report.objects.size(), 2u);
    EXPECT_TRUE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 41u);
    EXPECT_FALSE(report.objects[1].saved);
}

TEST(SaveRunReport, Texts) {
    SaveReport batch;
    batch.savingFolder = "/out";
    batch.selected = 4;
    batch.objects = {{{u"dbo.Orders", K::Table, u"", u"Tables"}, true, 1},
                     {{u"dbo.Empty", K::Table, u"", u"Tables"}, false, 0},
                     {{u"dbo.vTotals", K::Other, u"", u"Views"}, true, 0},
                     {{u"dbo.PK_Orders", K::PrimaryKey, u"dbo.Orders", u"Primary Keys"}, false, 0}};
    batch.errorLines = {u"dbo.Empty:  No column is present there in the table."};
    batch.errorLog = "/tmp/t/COLUMNINFO/ErrorLog.txt";
    batch.scripts = {"/out/Schema.sql", "/out/Data0.sql", "/out/Data1.sql", "/out/Object.sql"};
    batch.bulkFiles = 2;
    EXPECT_EQ(CompletionReportText(batch),
              u"Process Completed.\r\n"
              u"Objects saved: 2 of 4, as scripts in /out\r\n"
              u"Rows written per table:\r\n"
              u"  dbo.Orders: 1 row\r\n"
              u"Not saved:\r\n"
              u"  dbo.Empty (table)\r\n"
              u"  dbo.PK_Orders (primary key)\r\n"
              u"Errors logged: 1 (in /tmp/t/COLUMNINFO/ErrorLog.txt)\r\n"
              u"  dbo.Empty:  No column is present there in the table.\r\n"
              u"Run the scripts in this order:\r\n"
              u"  1. Schema.sql\r\n"
              u"  2. Data0.sql\r\n"
              u"  3. Data1.sql\r\n"
              u"  4. Object.sql\r\n"
              u"The data scripts load 2 \"_Bulk\" files by their full paths in /out: run them before the folder is "
              u"moved.\r\n");

    SaveReport server;
    server.batchFileMode = false;
    server.selected = 3;
    server.stopped = true;
    server.fileError = "No space left on device";
    server.objects = {{{u"dbo.Orders", K::Table, u"", u"Tables"}, true, 12}};
    EXPECT_EQ(CompletionReportText(server),
              u"Process stopped.\r\n"
              u"Objects saved: 1 of 3, to the SQL Server database\r\n"
              u"The save ended early (No space left on device); 2 objects were not reached.\r\n"
              u"Rows written per table:\r\n"
              u"  dbo.Orders: 12 rows\r\n"
              u"Errors logged: 0\r\n");

    // A failed output never reads as success; lines the log lost still show.
    SaveReport failed;
    failed.savingFolder = "/out";
    failed.selected = 1;
    failed.objects = {{{u"dbo.Orders", K::Table, u"", u"Tables"}, false, 3}};
    failed.outputErrors = {"cannot write /out/P_Bulk: Input/output error"};
    failed.lostLogLines = 1;
    failed.logError = "/tmp/t/COLUMNINFO/ErrorLog.txt: No space left on device";
    EXPECT_EQ(CompletionReportText(failed),
              u"Process completed with errors: an output could not be written.\r\n"
              u"Objects saved: 0 of 1, as scripts in /out\r\n"
              u"Not saved:\r\n"
              u"  dbo.Orders (table)\r\n"
              u"Errors logged: 0\r\n"
              u"1 more error line could not be logged (/tmp/t/COLUMNINFO/ErrorLog.txt: No space left on device)\r\n"
              u"Output errors:\r\n"
              u"  cannot write /out/P_Bulk: Input/output error\r\n");
    failed.stopped = true;
    failed.lostLogLines = 0;
    EXPECT_TRUE(CompletionReportText(failed).starts_with(u"Process stopped: an output could not be written.\r\n"));
}

TEST(SaveRunFolder, Checks) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "ok");
    const struct {
        std::filesystem::path folder;
        std::optional<std::u16string> problem;
    } cases[] = {
        {"", u"Please, provide a valid file path."},
        {"\\\\server\\share", u"Network path not allowed.\r\nPlease, provide a valid file path."},
        {dir / "missing", u"Please, provide a valid file path."},
        {dir / "ok", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SavingFolderProblem(c.folder), c.problem) << c.folder;
}

TEST(SaveRunFolder, TheLengthLimitCountsTheFinalSeparator) {
    const struct {
        std::size_t length;  // without the final separator
        bool accepted;
    } cases[] = {{kSavingFolderMaxLength - 1, true}, {kSavingFolderMaxLength, false}};
    for (const auto& c : cases) {
        std::string path = "/tmp/pendrel_length_" + std::to_string(::getpid()) + "_";
        path.resize(c.length, 'x');
        std::filesystem::create_directories(path);
        const auto problem = SavingFolderProblem(path);
        std::filesystem::remove(path);
        EXPECT_EQ(problem.has_value(), !c.accepted) << path.size();
        if (problem) {
            EXPECT_EQ(*problem, u"Path is too long to save data.\r\nPlease, provide a valid file path.");
        }
    }
}

TEST(SaveRunFolder, ScriptsOfAnEarlierSave) {
    test::ScratchDir dir;
    for (const char* name : {"Data12.sql", "Schema.sql", "notes.sql", "Data.sql", "Object.sql.bak"}) {
        test::WriteAll(dir / name, {1});
    }
    EXPECT_EQ(ExistingScripts(dir / ""), (std::vector<std::filesystem::path>{dir / "Data12.sql", dir / "Schema.sql"}));
}

}  // namespace
}  // namespace pendrel
