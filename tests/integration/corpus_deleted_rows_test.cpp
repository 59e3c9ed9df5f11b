// Deleted rows of a real file: the ghost records of the orders a user deleted come back
// with their values, apart from the live rows, and no deleted row repeats a live one.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "cli_runner.h"
#include "corpus_session.h"
#include "engine/deleted_rows.h"
#include "engine/table_fetch.h"
#include "export/record_cells.h"
#include "tsql_text.h"

namespace pendrel::testing {
namespace {

using Cells = std::vector<std::string>;

Cells CellsOf(const CSysTableReader& layout, const ROWS& row) {
    Cells cells;
    for (std::size_t k = 0; k < row.size() && k < layout.Columns().size(); ++k) {
        cells.push_back(ToUtf8(RecordCellText(row[k], layout.Columns()[k], CellStyle::Exchange).value_or(u"NULL")));
    }
    return cells;
}

class LiveRows : public IPageRowConsumer {
public:
    explicit LiveRows(const CSysTableReader& layout) : layout_(layout) {}
    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        rows.insert(CellsOf(layout_, row));
        return true;
    }
    std::set<Cells> rows;

private:
    const CSysTableReader& layout_;
};

struct Ghost {
    std::uint32_t page;
    std::uint16_t offset;
    Cells cells;
};

TEST(CorpusDeletedRows, DeletedOrdersComeBackAsGhostsAndNoDeletedRowRepeatsALiveOne) {
    const std::filesystem::path file = CorpusDir() / "611_littleitalyvineyard_1.mdf";
    if (CorpusDir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "corpus file absent: " << file;
    TempOwner owner;
    CVantorSQLParser session;
    session.version = CorpusVersion(611);
    session.owner = &owner;
    ASSERT_TRUE(session.Parse(file));
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);

    // The order the user deleted last, with its detail and the cart line it came from.
    const std::map<std::u16string, Ghost> expectedGhosts = {
        {u"dbo.Orders", {219, 1526, {"24", "5NS57327K2069225N", "3", "1", "2006-10-13T19:06:00", "NULL", "NULL"}}},
        {u"dbo.OrderDetails", {211, 602, {"23", "24", "16", "1"}}},
        {u"dbo.ShoppingCart",
         {179, 4254, {"51", "748dc50f-53ab-4851-89a3-46e234d60bfc", "2", "19", "2006-11-05T13:46:00"}}},
    };
    DeletedRowCounts total;
    std::map<std::u16string, std::vector<Ghost>> ghosts;
    for (const CatalogObject& object : session.Results().objects) {
        if (!IsAccountedUserTable(object)) continue;
        const std::u16string name = session.Results().QualifiedName(object);
        SCOPED_TRACE(ToUtf8(name));
        CSysTableReader layout;
        ASSERT_TRUE(layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(object.id))));
        LiveRows live(layout);
        const TableAccount account = FetchTableRows(session, object.id, layout, &live);
        const DeletedRowCounts counts =
            FetchDeletedRows(session, object.id, layout, [&](const DeletedRowOrigin& origin, ROWS row) {
                const Cells cells = CellsOf(layout, row);
                EXPECT_FALSE(live.rows.contains(cells)) << "page " << origin.page << " offset " << origin.offset;
                if (origin.kind == DeletedKind::Ghost) ghosts[name].push_back({origin.page, origin.offset, cells});
                return true;
            });
        total.ghost += counts.ghost;
        total.unreferenced += counts.unreferenced;
        // Deleted rows are never live ones: the three tables the ghosts belong to are empty.
        if (expectedGhosts.contains(name)) {
            EXPECT_EQ(account.rowsRecovered, 0u);
        }
    }
    ASSERT_EQ(ghosts.size(), expectedGhosts.size());
    for (const auto& [name, expected] : expectedGhosts) {
        SCOPED_TRACE(ToUtf8(name));
        ASSERT_EQ(ghosts[name].size(), 1u);
        EXPECT_EQ(ghosts[name][0].page, expected.page);
        EXPECT_EQ(ghosts[name][0].offset, expected.offset);
        EXPECT_EQ(ghosts[name][0].cells, expected.cells);
    }
    // Earlier versions of updated rows and rows deleted from heaps, counted when the
    // search was checked row by row against the pages.
    EXPECT_EQ(total, (DeletedRowCounts{.ghost = 3, .unreferenced = 151}));
}

TEST(CorpusDeletedRows, TheCommandLineCountsShowsAndLeavesThemOutUnlessAskedFor) {
    const std::filesystem::path file = CorpusDir() / "611_littleitalyvineyard_1.mdf";
    if (CorpusDir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "corpus file absent: " << file;
    const CliResult plain = RunCli({"list", file.string()});
    const CliResult list = RunCli({"list", "--deleted", file.string()});
    const CliResult show = RunCli({"show", "--deleted", "--format", "tsv", file.string(), "dbo.OrderDetails"});
    EXPECT_EQ(plain.out.find("deleted"), std::string::npos) << plain.out;
    EXPECT_NE(list.out.find("    dbo.Orders  (0 rows, 21 deleted (1 ghost, 20 unreferenced))\n"), std::string::npos)
        << list.out;
    EXPECT_EQ(list.exitCode, plain.exitCode);
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_TRUE(show.out.starts_with("OriginPage\tOriginOffset\tOriginKind\tOrderDetailID\tOrderID\tProductID\tQuantity\n"))
        << show.out;
    EXPECT_NE(show.out.find("\n211\t602\tghost\t23\t24\t16\t1\n"), std::string::npos) << show.out;
}

// Every output keeps the deleted rows apart, with their origin columns first.
TEST(CorpusDeletedRows, EveryFormatSavesThemIntoATableOfTheirOwn) {
    const std::filesystem::path file = CorpusDir() / "611_littleitalyvineyard_1.mdf";
    if (CorpusDir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "corpus file absent: " << file;
    TempOwner folder;
    const std::filesystem::path root = folder.TemporaryFolder();
    const auto save = [&](const std::string& format, const std::filesystem::path& out) {
        const CliResult run = RunCli({"export", "--deleted", "--format", format, file.string(), "--out", out.string(),
                                      "--objects", "dbo.Orders", "dbo.OrderDetails"});
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
        EXPECT_NE(run.out.find("dbo.Orders_deleted: 21 deleted rows"), std::string::npos) << format << ": " << run.out;
    };
    save("csv", root / "csv");
    save("sqlite", root / "saved.db");
    save("bulk", root / "bulk");

    std::ifstream csvIn(root / "csv" / "dbo.OrderDetails_deleted.csv", std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(csvIn), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(csv.starts_with("OriginPage,OriginOffset,OriginKind,OrderDetailID,OrderID,ProductID,Quantity\r\n")) << csv;
    EXPECT_NE(csv.find("\r\n211,602,ghost,23,24,16,1\r\n"), std::string::npos) << csv;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((root / "saved.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), min(OriginKind) FROM Orders_deleted", -1, &count, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 21);
    sqlite3_finalize(count);
    sqlite3_close(db);

    // The bulk set: the deleted rows' own data file, declared in Schema.sql and loaded by Load.sql.
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "bulk" / "dbo.Orders_deleted.dat"));
    const std::string load = ReadScript(root / "bulk" / "Load.sql").value_or("");
    EXPECT_NE(load.find("BULK INSERT [dbo].[Orders_deleted] FROM '$(folder)/dbo.Orders_deleted.dat'"), std::string::npos)
        << load;
    EXPECT_NE(ReadScript(root / "bulk" / "Schema.sql").value_or("").find("CREATE TABLE [dbo].[Orders_deleted]"),
              std::string::npos);
}

// 611_softqld_1 keeps two pages of tables that were dropped, which the allocation map
// gave up, and the catalog rows that described them; 611_chapter11_1's only table was emptied and its page given up.
TEST(CorpusDeletedRows, GivenUpPagesAndDroppedTablesComeBackAsDeletedRowsOnly) {
    const std::filesystem::path dropped = CorpusDir() / "611_softqld_1.mdf";
    const std::filesystem::path emptied = CorpusDir() / "611_chapter11_1.mdf";
    if (CorpusDir().empty() || !std::filesystem::exists(dropped) || !std::filesystem::exists(emptied))
        GTEST_SKIP() << "corpus files absent: " << dropped << ", " << emptied;
    // The catalog's own pages still hold the dropped tables' column rows (and one object
    // row) as ghosts or records in free space: both pages are read with their typed columns.
    const CliResult json = RunCli({"list", "--deleted", "--json", dropped.string()});
    EXPECT_NE(json.out.find("{\"name\": \"Dropped_Hocsinh_341576255\", \"headerObjectId\": 101, "
                            "\"allocationUnit\": 72057594044547072, \"catalogObjectId\": 341576255, "
                            "\"layout\": \"deleted catalog rows\", \"pages\": 1, \"deallocatedPages\": 1, "
                            "\"deletedRows\": {\"ghost\": 0, \"unreferenced\": 0, \"deallocatedPage\": 19, "
                            "\"unknownObject\": 0, \"searched\": true}}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"Dropped_485576768\", \"headerObjectId\": 103, "
                            "\"allocationUnit\": 72057594044678144, \"catalogObjectId\": 485576768, "
                            "\"layout\": \"deleted catalog rows\", \"pages\": 1, \"deallocatedPages\": 1, "
                            "\"deletedRows\": {\"ghost\": 0, \"unreferenced\": 0, \"deallocatedPage\": 3, "
                            "\"unknownObject\": 0, \"searched\": true}}"),
              std::string::npos)
        << json.out;
    const CliResult show = RunCli({"show", "--deleted", "--format", "tsv", dropped.string(), "Dropped_485576768"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_TRUE(show.out.starts_with("OriginPage\tOriginOffset\tOriginKind\tMaHS\tHoten\tMalop\t")) << show.out;
    // A pupil's code, name (nvarchar, Vietnamese), class and birth date, typed.
    EXPECT_NE(show.out.find("\n198\t96\tdeallocated page\tHS1\tNguyễn Vân Anh\tL1\t1988-01-12T00:00:00.000\n"),
              std::string::npos)
        << show.out;
    EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 4) << show.out;
    const CliResult named =
        RunCli({"show", "--deleted", "--format", "tsv", dropped.string(), "Dropped_Hocsinh_341576255"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("\n127\t96\tdeallocated page\tHS1\tNguyễn Phương Thảo\tL2\t1996-02-02T00:00:00.000\tnu\t"),
              std::string::npos)
        << named.out;
    EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), 20) << named.out;

    const CliResult plain = RunCli({"list", emptied.string()});
    const CliResult list = RunCli({"list", "--deleted", emptied.string()});
    EXPECT_NE(plain.out.find("    dbo.Files  (0 rows)\n"), std::string::npos) << plain.out;
    EXPECT_NE(list.out.find("    dbo.Files  (0 rows, 58 deleted (58 deallocated page))\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  Dropped or unknown objects(0)\n"), std::string::npos) << list.out;
    // Every deleted row's FileData points at text pages reused or never written (checked
    // against the pages): NULL, never an invalid-value text, and counted on stderr.
    const CliResult files = RunCli({"show", "--deleted", "--format", "json", emptied.string(), "dbo.Files"});
    ASSERT_EQ(files.exitCode, 0) << files.err;
    EXPECT_EQ(files.out.find("<invalid"), std::string::npos) << files.out;
    std::size_t nulls = 0;
    for (std::size_t at = files.out.find("\"FileData\": null}"); at != std::string::npos;
         at = files.out.find("\"FileData\": null}", at + 1))
        ++nulls;
    EXPECT_EQ(nulls, 58u) << files.out;
    EXPECT_NE(files.err.find("58 deleted rows' values of column [FileData] written as NULL"), std::string::npos) << files.err;
}

}  // namespace
}  // namespace pendrel::testing
