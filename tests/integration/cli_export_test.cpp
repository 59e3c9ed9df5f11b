// pendrel-cli export on the generated sample: the folder checks, object selection,
// the without-identity option and the printed report; list and export on a generated
// database whose table lost a data page: both say which table lost what and exit 3,
// in both scans, while the same file undamaged exits 0 without a word of loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

#include "cli_runner.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tsql_text.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
namespace ts = testsupport;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pendrel-cli-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(CliExport, RefusedRuns) {
    Folder used;
    { std::ofstream(used.path() / "Schema.sql") << "x"; }
    Folder empty;
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"export", PENDREL_SAMPLE}, 2, "--out DIR is required"},
        // Only the last component of --out is made: a missing parent is reported, not created.
        {{"export", PENDREL_SAMPLE, "--out", (empty.path() / "missing" / "new").string()}, 1,
         "Please, provide a valid file path."},
        {{"export", PENDREL_SAMPLE, "--out", used.path().string()}, 1, "already holds scripts of an earlier save (Schema.sql)"},
        {{"export", PENDREL_SAMPLE, "--out", empty.path().string(), "--objects", "dbo.Orders", "dbo.Nope"},
         1, "no object named 'dbo.Nope'"},
        {{"export", PENDREL_SAMPLE, "--out", empty.path().string(), "--objects"}, 2, "--objects needs at least one"},
        {{"export", PENDREL_SAMPLE, "--out", empty.path().string(), "--format", "xml"}, 2,
         "--format takes scripts, csv, sqlite or bulk, not 'xml'"},
        {{"export", PENDREL_SAMPLE, "--format", "bulk", "--odbc", "DSN=x"}, 2,
         "--format bulk writes files into --out; it cannot go to a server database"},
    };
    for (const auto& c : cases) {
        const CliResult run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(empty.path())) << c.message;
    }
}

TEST(CliExport, MakesAMissingOutputFolder) {
    Folder parent;
    const fs::path out = parent.path() / "scripts";
    const CliResult run = RunCli({"export", PENDREL_SAMPLE, "--out", out.string(), "--objects", "dbo.Customers"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out / "Schema.sql"));
    EXPECT_TRUE(fs::is_regular_file(out / "Data0.sql"));
}

TEST(CliExport, ChosenTableWithoutIdentity) {
    Folder out;
    const CliResult run = RunCli({"export", PENDREL_SAMPLE, "--out", out.path().string(), "--objects", "dbo.Customers",
                                  "--without-identity"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Rows written per table:\n  dbo.Customers: 5 rows\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Errors logged: 0\n"), std::string::npos) << run.out;
    const std::string schema = ReadScript(out.path() / "Schema.sql").value_or("");
    EXPECT_NE(schema.find(" CREATE TABLE [dbo].[Customers]("), std::string::npos);
    EXPECT_EQ(schema.find("IDENTITY"), std::string::npos);
    EXPECT_EQ(schema.find("[Orders]"), std::string::npos);
    const std::string data = ReadScript(out.path() / "Data0.sql").value_or("");
    EXPECT_EQ(data.find("IDENTITY_INSERT"), std::string::npos);
    std::size_t inserts = 0;
    for (auto at = data.find("INSERT INTO [dbo].[Customers]"); at != std::string::npos; at = data.find("INSERT INTO", at + 1)) {
        ++inserts;
    }
    EXPECT_EQ(inserts, 5u);
}

// The CSV format writes its files, never a script, and a second save into the folder is refused.
TEST(CliExport, CsvFilesAndTheirManifest) {
    Folder out;
    const std::vector<std::string> args = {"export", PENDREL_SAMPLE, "--out", out.path().string(), "--format", "csv"};
    const CliResult run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(", as CSV files in " + out.path().string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  dbo.Customers: 5 rows\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Run the scripts"), std::string::npos) << run.out;
    std::ifstream customers(out.path() / "dbo.Customers.csv", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(customers), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    EXPECT_TRUE(fs::is_regular_file(out.path() / "tables.json"));
    for (const auto& entry : fs::directory_iterator(out.path())) EXPECT_NE(entry.path().extension(), ".sql");
    const CliResult again = RunCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already holds files of an earlier save (tables.json)"), std::string::npos) << again.err;
}

// The SQLite format writes one new database file beside nothing else, and never over an old one.
TEST(CliExport, SqliteDatabaseFile) {
    Folder out;
    const fs::path file = out.path() / "saved.db";
    const std::vector<std::string> args = {"export", PENDREL_SAMPLE, "--out", file.string(), "--format", "sqlite"};
    const CliResult run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(", into the SQLite database " + file.string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  dbo.Customers: 5 rows\n"), std::string::npos) << run.out;
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    EXPECT_EQ(head, std::string("SQLite format 3\0", 16));
    const CliResult again = RunCli(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already exists; a new save needs a new database file"), std::string::npos) << again.err;
    const CliResult noFolder =
        RunCli({"export", PENDREL_SAMPLE, "--out", (out.path() / "none" / "x.db").string(), "--format", "sqlite"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("must name a new file in an existing folder"), std::string::npos) << noFolder.err;
}

constexpr std::int32_t kTable = 101;

// Twelve rows on three chained data pages of dbo.Lossy and one row in dbo.Whole;
// with damage the middle page of dbo.Lossy is zeroed.
fs::path WriteDatabase(const fs::path& folder, bool damaged) {
    ts::DatabaseBuilder::Options options;
    options.tableRecordsPerPage = 4;
    ts::DatabaseBuilder db(options);
    const std::vector<ts::ColumnDef> columns = {ts::ColumnDef("Id", ts::sqltype::kInt).notNull()};
    db.addTable(ts::TableDef(kTable, "Lossy", columns));
    for (std::int32_t i = 0; i < 12; ++i) db.addRow(kTable, {ts::val::int32(i)});
    db.addTable(ts::TableDef(kTable + 1, "Whole", columns));
    db.addRow(kTable + 1, {ts::val::int32(7)});
    db.build();
    if (damaged) {
        auto page = db.mdf().page(db.placement(kTable).dataPages.at(1));
        std::fill(page.begin(), page.end(), std::uint8_t{0});
    }
    const fs::path file = folder / (damaged ? "damaged.mdf" : "whole.mdf");
    db.mdf().writeTo(file);
    return file;
}

TEST(CliLosses, ListJsonAndExportSayWhatWasLostAndExitThree) {
    Folder folder;
    for (const bool damaged : {false, true}) {
        const fs::path file = WriteDatabase(folder.path(), damaged);
        const int exitCode = damaged ? 3 : 0;
        for (const std::string scan : {"standard", "advanced"}) {
            SCOPED_TRACE(std::string(damaged ? "damaged, " : "undamaged, ") + scan);
            const CliResult list = RunCli({"list", "--scan", scan, file.string()});
            EXPECT_EQ(list.exitCode, exitCode) << list.err;
            EXPECT_NE(list.out.find(damaged ? "dbo.Lossy  (12 rows, 4 not recovered, 1 page unreadable)\n"
                                            : "dbo.Lossy  (12 rows)\n"),
                      std::string::npos)
                << list.out;
            EXPECT_NE(list.out.find("dbo.Whole  (1 row)\n"), std::string::npos) << list.out;
            EXPECT_EQ(list.err.find("1 page could not be read; 4 rows not recovered; 1 table incomplete") !=
                          std::string::npos,
                      damaged)
                << list.err;

            const CliResult json = RunCli({"list", "--json", "--scan", scan, file.string()});
            EXPECT_EQ(json.exitCode, exitCode) << json.err;
            const std::string lossy = damaged ? "\"catalogRows\": 12, \"rowsRecovered\": 8, \"recordsNotDecodable\": 0, "
                                                "\"pagesUnreadable\": 1, \"incomplete\": true"
                                              : "\"catalogRows\": 12, \"rowsRecovered\": 12, \"recordsNotDecodable\": 0, "
                                                "\"pagesUnreadable\": 0, \"incomplete\": false";
            EXPECT_NE(json.out.find("\"rows\": 12" + std::string(", ") + lossy), std::string::npos) << json.out;
            EXPECT_NE(json.out.find("\"incompleteTables\": " + std::string(damaged ? "1" : "0")), std::string::npos);

            const fs::path out = folder.path() / ("out-" + scan + (damaged ? "-damaged" : ""));
            fs::create_directories(out);
            const CliResult save = RunCli({"export", "--scan", scan, file.string(), "--out", out.string()});
            EXPECT_EQ(save.exitCode, exitCode) << save.err;
            EXPECT_EQ(save.out.starts_with("Process completed with losses"), damaged) << save.out;
            EXPECT_NE(save.out.find(damaged ? "  dbo.Lossy: 8 rows, 4 not recovered, 1 page unreadable\n"
                                            : "  dbo.Lossy: 12 rows\n"),
                      std::string::npos)
                << save.out;
            EXPECT_EQ(save.out.find("  dbo.Lossy:  incomplete: catalog rows 12, rows recovered 8, not recovered 4, "
                                    "records not decodable 0, pages unreadable 1.\n") != std::string::npos,
                      damaged)
                << save.out;
            EXPECT_EQ(save.out.find("The save lost data: 1 page could not be read; 4 rows not recovered; 1 table "
                                    "incomplete - see ErrorLog.txt\n") != std::string::npos,
                      damaged)
                << save.out;
        }
    }
}

}  // namespace
}  // namespace pendrel::testing
