// Databases of several files in every output: the writer's three-file sample
// (tests/support/multi_file_sample) with its heap of moved rows, whose forwarding stubs,
// forwarded records and row-overflow values lie in other files than the records that
// point at them (laid out as the format is publicly described). Recovered across the
// files, in both scans, the data scripts, CSV, SQLite and the SQL Server target give
// what the same database kept in one file gives.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/record.h"
#include "engine/table_fetch.h"
#include "export/csv_sink.h"
#include "export/sqlite_sink.h"
#include "multi_file_recovery.h"
#include "tests/support/forwarded_record.h"
#include "tests/support/multi_file_sample.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace fs = std::filesystem;
using namespace ts::multi_file_sample;
using test::MultiFileRecovery;

const char* ModeName(ScanMode mode) { return mode == ScanMode::Standard ? "standard" : "advanced"; }

// The sample with moved rows, as one file and as three, written into a folder.
struct MovedRowsSample {
    explicit MovedRowsSample(const fs::path& folder)
        : sample(ts::CatalogLayout::Sql2008, {.rows = ts::SampleRows::WithMovedRows}), split(sample.write(folder)) {
        sample.db.mdf().writeTo(folder / "whole.mdf");
        whole = folder / "whole.mdf";
    }
    std::vector<fs::path> Split() const { return {split.at(1), split.at(3), split.at(4)}; }

    ts::MultiFileSample sample;
    std::map<std::uint16_t, fs::path> split;
    fs::path whole;
};

// The file of a page of the split sample, by its page id (the split keeps page ids).
std::uint16_t FileOf(const ts::MultiFileSample& sample, std::uint32_t page) {
    for (const auto& [id, file] : sample.files) {
        if (id != 1 && page < file.pageCount() && PageHeader::read(file.page(page)).fileId == id) return id;
    }
    return 1;
}

TEST(MultiFileFormats, TheMovedRowsPointIntoOtherFiles) {
    const ts::MultiFileSample sample(ts::CatalogLayout::Sql2008, {.rows = ts::SampleRows::WithMovedRows});
    std::size_t stubs = 0, backPointers = 0, overflowPointers = 0;
    for (const std::uint32_t page : sample.db.placement(kMoved).dataPages) {
        const std::uint16_t own = FileOf(sample, page);
        const PageView bytes = sample.files.at(own).page(page);
        for (std::size_t slot = 0; slot < PageHeader::read(bytes).slotCount; ++slot) {
            const std::uint16_t r = slotOffset(bytes, slot);
            // The file id of a row id or an entry, after its page id.
            const auto pointsAway = [&](std::size_t pageAt) {
                const std::uint16_t file = loadLE<std::uint16_t>(bytes.data() + pageAt + 4);
                return file != own && file == FileOf(sample, loadLE<std::uint32_t>(bytes.data() + pageAt));
            };
            if (RecordType(bytes[r]) == record_type::kForwardingStub) {
                stubs += pointsAway(r + 1);
                continue;
            }
            const std::optional<RecordCut> cut = CutRecord(bytes, r);
            ASSERT_TRUE(cut);
            for (std::size_t k = 0; k < cut->variableColumnCount(); ++k) {
                const VariableColumn column = cut->variableColumn(k);
                if (!column.complex) continue;
                if (column.end - column.start == ts::kBackPointerSize) backPointers += pointsAway(r + column.start + 2);
                if (column.end - column.start == 24 && bytes[r + column.start] == 2) {
                    overflowPointers += pointsAway(r + column.start + 16);
                }
            }
        }
    }
    EXPECT_EQ(stubs, 3u);
    EXPECT_EQ(backPointers, 3u);
    EXPECT_GE(overflowPointers, 3u);  // of the four: the text pages take turns from file 3
}

TEST(MultiFileFormats, ForwardedRowsAndRowOverflowValuesAcrossTheFilesAreThoseOfOneFileInBothScans) {
    test::ScratchDir dir;
    const MovedRowsSample files(dir / "");
    MultiFileRecovery one(dir / "one", {files.whole}, SqlVersion::Sql2008, ScanMode::Standard);
    ASSERT_TRUE(one.parsed) << ToUtf8(one.session.ErrorText());
    const std::vector<std::u16string> expected = one.SavedRows();
    ASSERT_EQ(expected.size(), kOrderRows + kNoteRows + 1 + kMovedRows);
    std::size_t moved = 0, overflowing = 0;
    for (const std::u16string& row : expected) {
        if (!row.starts_with(u"INSERT INTO [dbo].[Moved]")) continue;
        ++moved;
        overflowing += row.size() > 5000;
    }
    EXPECT_EQ(moved, kMovedRows) << "each forwarded row once";
    EXPECT_EQ(overflowing, 4u) << "the row-overflow values whole";

    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(ModeName(mode));
        MultiFileRecovery run(dir / ModeName(mode), files.Split(), SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
        ASSERT_TRUE(AccountUserTables(run.session));
        EXPECT_EQ(run.session.Accounts().at(kMoved),
                  (TableAccount{.catalogRows = kMovedRows, .rowsRecovered = kMovedRows}));
        test::ExpectSameRows(run.SavedRows(), expected);
        EXPECT_FALSE(run.report.Losses().Lossy());
    }
}

// Each CSV file's lines, sorted: the rows whatever their page order (no value of the
// sample holds a line break).
std::map<std::string, std::vector<std::string>> CsvLines(const fs::path& folder) {
    std::map<std::string, std::vector<std::string>> tables;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".csv") continue;
        const std::vector<std::uint8_t> bytes = test::ReadAll(entry.path());
        std::vector<std::string>& lines = tables[entry.path().filename().string()];
        std::string line;
        for (const std::uint8_t b : bytes) {
            if (b != '\n') {
                line.push_back(static_cast<char>(b));
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        std::sort(lines.begin(), lines.end());
    }
    return tables;
}

// Every table of an SQLite file with its rows in key order, each value as SQLite quotes it.
std::map<std::string, std::vector<std::string>> SqliteRows(const fs::path& file) {
    std::map<std::string, std::vector<std::string>> tables;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto collect = [db](const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return rows;
    };
    for (const std::string& name : collect("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                           "'pendrel_%'")) {
        std::string columns;
        for (const std::string& column : collect("SELECT name FROM pragma_table_info(" + SqliteQuoted(name) + ")")) {
            columns += (columns.empty() ? "quote(" : " || ',' || quote(") + SqliteQuoted(column) + ")";
        }
        tables[name] = collect("SELECT " + columns + " FROM " + SqliteQuoted(name) + " ORDER BY 1");
    }
    sqlite3_close(db);
    return tables;
}

// The statements a server would be sent that carry rows, sorted.
std::vector<std::u16string> SentRows(const test::RecordingConnection& server) {
    std::vector<std::u16string> rows;
    for (const std::u16string& statement : server.statements) {
        if (statement.find(u"INSERT INTO ") != std::u16string::npos) rows.push_back(statement);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What one recovery gives in the three outputs.
struct Outputs {
    std::map<std::string, std::vector<std::string>> csv;
    std::map<std::string, std::vector<std::string>> sqlite;
    std::vector<std::u16string> server;
};

Outputs SaveInEveryOutput(const fs::path& folder, const std::vector<fs::path>& files, ScanMode mode) {
    MultiFileRecovery run(folder, files, SqlVersion::Sql2008, mode);
    EXPECT_TRUE(run.parsed) << ToUtf8(run.session.ErrorText());
    Outputs outputs;
    fs::create_directories(folder / "csv");
    CsvSink csv(folder / "csv");
    EXPECT_FALSE(run.Save(SaveTarget{true, folder / "csv", nullptr, false, false, &csv}).Losses().Lossy());
    outputs.csv = CsvLines(folder / "csv");
    {
        SqliteSink sqlite(folder / "rows.sqlite");
        EXPECT_FALSE(run.Save(SaveTarget{true, run.out, nullptr, false, false, &sqlite}).Losses().Lossy());
    }
    outputs.sqlite = SqliteRows(folder / "rows.sqlite");
    test::RecordingConnection server;
    EXPECT_FALSE(run.Save(SaveTarget{false, {}, &server, false}).Losses().Lossy());
    outputs.server = SentRows(server);
    return outputs;
}

TEST(MultiFileFormats, CsvSqliteAndTheServerGiveTheRowsOfTheDatabaseInOneFileInBothScans) {
    test::ScratchDir dir;
    const MovedRowsSample files(dir / "");
    const Outputs expected = SaveInEveryOutput(dir / "one", {files.whole}, ScanMode::Standard);
    // Each output holds every row: CSV and SQLite by table, the server one statement a row.
    const std::map<std::string, std::size_t> rows = {
        {"Orders", kOrderRows}, {"Notes", kNoteRows}, {"Local", 1}, {"Moved", kMovedRows}};
    ASSERT_EQ(expected.csv.size(), rows.size());
    ASSERT_EQ(expected.sqlite.size(), rows.size());
    for (const auto& [table, count] : rows) {
        EXPECT_EQ(expected.csv.at("dbo." + table + ".csv").size(), count + 1) << table << ": the header and the rows";
        EXPECT_EQ(expected.sqlite.at(table).size(), count) << table;
    }
    EXPECT_EQ(expected.server.size(), kOrderRows + kNoteRows + 1 + kMovedRows);

    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(ModeName(mode));
        const Outputs spread = SaveInEveryOutput(dir / ModeName(mode), files.Split(), mode);
        EXPECT_EQ(spread.csv, expected.csv);
        EXPECT_EQ(spread.sqlite, expected.sqlite);
        test::ExpectSameRows(spread.server, expected.server);
    }
}

}  // namespace
}  // namespace pendrel
