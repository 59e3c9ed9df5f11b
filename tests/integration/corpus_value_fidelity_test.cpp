// Every stored value of the real corpus, read a second time by a minimal record
// reader of the test's own (raw_records, raw_values), must read back from the text
// that show's exchange formats (csv, tsv, json) give it, from the data scripts'
// literals and from the CSV files of a save. The program's catalog is
// used only to know the columns: type, length, scale, code page, null bit and
// place in the record. Columns are compared as multisets of values, so the two
// readers may meet the rows in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <sqlite3.h>

#include "convert/collation.h"
#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "corpus_session.h"
#include "engine/display_sinks.h"
#include "engine/object_tree.h"
#include "export/csv_sink.h"
#include "export/save_run.h"
#include "export/bulk_sink.h"
#include "export/sqlite_sink.h"
#include "export/table_definition.h"
#include "raw_records.h"
#include "bulk_reader.h"
#include "raw_values.h"
#include "tsql_text.h"
#include "tables/record_decoder_plan.h"
#include "tests/support/csv_reader.h"

namespace pendrel::testing {
namespace {

constexpr std::string_view kNullKey = "NULL";

// The rows of a table as show --format json has them: a NULL cell holds nothing.
class ExchangeRows : public IRecordListSink {
public:
    void ShowRecords() override {}
    void AddColumn(std::u16string_view heading) override { headings.emplace_back(heading); }
    void AddRow(std::vector<std::u16string>) override { ADD_FAILURE() << "a user table row came without its NULLs"; }
    void AddCells(std::vector<std::optional<std::u16string>> cells) override { rows.push_back(std::move(cells)); }
    std::size_t RowCount() const override { return rows.size(); }
    CellStyle Style() const override { return CellStyle::Exchange; }

    std::vector<std::u16string> headings;
    std::vector<std::vector<std::optional<std::u16string>>> rows;
};

struct FileFigures {
    std::size_t tables = 0;
    std::size_t records = 0;
    std::size_t compared = 0;
    std::size_t notCompared = 0;  // types the reader leaves out, out-of-row values, computed columns
    std::size_t mismatches = 0;
    std::size_t literalsCompared = 0;
    std::size_t literalMismatches = 0;
    std::size_t csvCompared = 0;
    std::size_t csvMismatches = 0;
    std::size_t sqliteCompared = 0;
    std::size_t sqliteMismatches = 0;
    std::size_t bulkCompared = 0;
    std::size_t bulkMismatches = 0;
};

// One column's values from both sides, counted by key: +1 stored, -1 written.
struct ColumnTally {
    std::map<std::string, long> balance;
    bool compared = true;
};

// The key of the value of one column in one record, or nothing when the reader
// does not compare it.
std::optional<std::string> StoredKey(const RawRecord& record, const ColumnPlan& plan, const RawColumnType& type) {
    if (!IsComparedType(plan.typeId)) return std::nullopt;
    if (!record.HasColumnBit(plan.nullBit) || record.IsNull(plan.nullBit)) return std::string(kNullKey);
    std::span<const std::uint8_t> bytes;
    std::uint8_t bit = 0;
    if (plan.source == ColumnSource::Fixed) {
        const std::uint32_t length = plan.isBitValue() ? 1 : plan.length;
        const auto fixed = record.Fixed(plan.fixedOffset, length);
        if (!fixed) return std::nullopt;
        bytes = *fixed;
        if (plan.isBitValue()) {
            bit = static_cast<std::uint8_t>((bytes[0] >> plan.bitPosition) & 1);
            bytes = std::span<const std::uint8_t>(&bit, 1);
            return StoredValueKey(type, bytes);
        }
    } else {
        const auto state = record.Variable(plan.variableNumber, bytes);
        if (state == RawRecord::VariableState::OutOfRow || state == RawRecord::VariableState::Damaged) return std::nullopt;
        // A trailing variable column that the record leaves out holds a zero-length value.
        if (state == RawRecord::VariableState::Absent) bytes = {};
    }
    if (auto key = StoredValueKey(type, bytes)) return key;
    std::string hex;
    for (std::uint8_t b : bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    return "undecodable (code page " + std::to_string(type.codePage) + ") 0x" + hex;
}

// The values of a SELECT list as the data scripts write them: split at the commas
// outside literals and parentheses, up to the end of the statement's line.
std::vector<std::string> SelectListValues(std::string_view list) {
    std::vector<std::string> values;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        // The statement ends with its line; what follows (SET IDENTITY_INSERT ... OFF) is not a value.
        if (!quoted && depth == 0 && (c == '\r' || c == '\n')) break;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')') --depth;
        if (!quoted && depth == 0 && c == ',') {
            values.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    values.push_back(current);
    for (std::string& value : values) {
        value.erase(0, value.find_first_not_of(" \r\n"));
        value.erase(value.find_last_not_of(" \r\n") + 1);
    }
    return values;
}

// The key of a script literal: NULL, a quoted text (its pieces joined, as + joins
// them), or a number or 0x... as it stands; nothing for the forms the reader does
// not compare (CAST, CONVERT).
std::optional<std::string> LiteralKey(const RawColumnType& type, const std::string& literal) {
    if (literal == "NULL") return std::string(kNullKey);
    if (literal.starts_with("'") || literal.starts_with("N'")) {
        const TsqlParts parts = SplitTsql(literal);
        std::string text;
        for (const std::string& piece : parts.literals) text += piece;
        return WrittenValueKey(type, text);
    }
    if (literal.find('(') != std::string::npos) return std::nullopt;
    return WrittenValueKey(type, literal);
}

// Every INSERT of the data scripts: by "owner.table", one map of column name to
// literal per row.
using ScriptRows = std::map<std::string, std::vector<std::map<std::string, std::string>>>;

ScriptRows ReadDataScripts(const std::filesystem::path& folder) {
    ScriptRows rows;
    for (int n = 0; std::filesystem::exists(folder / ("Data" + std::to_string(n) + ".sql")); ++n) {
        const std::string data = ReadScript(folder / ("Data" + std::to_string(n) + ".sql")).value_or("");
        const std::string insert = "INSERT INTO ";
        for (auto at = data.find(insert); at != std::string::npos; at = data.find(insert, at + 1)) {
            if (at > 0 && data[at - 1] != '\n') continue;
            const std::size_t select = data.find("\r\nSELECT ", at);
            if (select == std::string::npos) break;
            const std::size_t end = std::min(data.find("\r\nGO\r\n", select), data.size());
            const TsqlParts head = SplitTsql(data.substr(at + insert.size(), select - at - insert.size()));
            const bool twoPart = head.code.starts_with("[].[]");
            const std::size_t first = twoPart ? 2 : 1;
            if (head.names.size() < first) continue;
            const std::string table = twoPart ? head.names[0] + "." + head.names[1] : head.names[0];
            const std::vector<std::string> values = SelectListValues(data.substr(select + 9, end - select - 9));
            auto& row = rows[table].emplace_back();
            for (std::size_t k = first; k < head.names.size() && k - first < values.size(); ++k) {
                row[head.names[k]] = values[k - first];
            }
        }
    }
    return rows;
}

// The tables of a file-format save: by "owner.table", the column names and the rows,
// each value as the CSV files write it (nothing for NULL).
struct FileTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::optional<std::string>>> rows;
    bool nativeFields = false;  // the values are the bytes of bulk data file fields, not texts
};
using FileTables = std::map<std::string, FileTable>;

// Saves every table of the recovery into the output.
void SaveTables(CVantorSQLParser& session, const std::filesystem::path& folder, ISaveSink& sink) {
    SaveTarget target;
    target.savingFolder = folder;
    target.sink = &sink;
    std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(session.Results(), u"corpus"));
    std::erase_if(items, [](const SaveItem& item) { return item.kind != ObjectKind::Table; });
    const SaveReport report = RunSave(session, target, items);
    EXPECT_TRUE(report.outputErrors.empty()) << report.outputErrors.front();
}

FileTables SaveAsCsv(CVantorSQLParser& session, const std::filesystem::path& folder) {
    CsvSink csv(folder);
    SaveTables(session, folder, csv);
    FileTables tables;
    for (const ManifestTable& table : csv.Tables()) {
        std::ifstream in(folder / table.file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto records = testsupport::ParseCsv(text);
        if (!records || records->empty()) {
            ADD_FAILURE() << table.file << " is not RFC 4180 text with a header";
            continue;
        }
        FileTable& read = tables[ToUtf8(table.shape.qualifiedName)];
        for (const auto& heading : records->front()) read.header.push_back(heading.value_or(""));
        read.rows.assign(records->begin() + 1, records->end());
        EXPECT_EQ(read.rows.size(), table.rows) << table.file;
    }
    return tables;
}

// One column of a file-format save against the stored values of the column.
void CompareSavedColumn(const char* format, const FileTables& saved, const std::string& table,
                        const std::string& column, const RawColumnType& type,
                        const std::vector<std::vector<std::optional<std::string>>>& storedRows, std::size_t c,
                        const std::string& where, std::size_t& compared, std::size_t& mismatches) {
    const auto found = saved.find(table);
    if (found == saved.end()) {
        ADD_FAILURE() << where << ": no " << format << " table";
        return;
    }
    const std::vector<std::string>& header = found->second.header;
    const auto place = std::find(header.begin(), header.end(), column);
    if (place == header.end()) return;  // a column the scripts do not insert either
    const auto at = static_cast<std::size_t>(place - header.begin());
    EXPECT_EQ(found->second.rows.size(), storedRows.size()) << where << ": " << format << " rows";
    std::map<std::string, long> balance;
    for (const auto& row : storedRows) ++balance[*row[c]];
    for (const auto& row : found->second.rows) {
        const auto& value = at < row.size() ? row[at] : std::nullopt;
        if (!value) {
            --balance[std::string(kNullKey)];
        } else if (found->second.nativeFields) {
            const std::vector<std::uint8_t> bytes(value->begin(), value->end());
            --balance[BulkValueKey(type, bytes).value_or("unreadable bulk field")];
        } else {
            --balance[WrittenValueKey(type, *value)];
        }
    }
    compared += found->second.rows.size();
    for (const auto& [key, count] : balance) {
        if (count == 0) continue;
        ++mismatches;
        ADD_FAILURE() << where << " " << format << ": " << (count > 0 ? "stored, not written: " : "written, not stored: ")
                      << key.substr(0, 120) << " (x" << std::abs(count) << ")";
    }
}

// A bulk-load save of the same recovery, its data files read back with the reader
// written from the format's description: each field's bytes, keyed per column type.
FileTables SaveAsBulk(CVantorSQLParser& session, const std::filesystem::path& folder) {
    BulkSink bulk(folder);
    SaveTables(session, folder, bulk);
    FileTables tables;
    for (const BulkTable& table : bulk.Tables()) {
        CSysTableReader layout;
        layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(table.objectId)));
        std::vector<BulkField> fields;
        FileTable& read = tables[ToUtf8(table.qualifiedName)];
        read.nativeFields = true;
        for (std::size_t k = 0; k < layout.Columns().size(); ++k) {
            const ColumnDef& column = layout.Columns()[k];
            // The target declares no column NOT NULL but an identity column.
            fields.push_back({column.typeId, static_cast<std::uint16_t>(column.length) == 0xFFFF,
                              !IsIdentityColumn(layout, k) || column.computed != ComputedKind::None});
            read.header.push_back(ToUtf8(column.name));
        }
        const auto rows = ReadBulkFile(folder / table.file, fields);
        if (!rows) {
            ADD_FAILURE() << table.file << " does not end after a whole row of its table's fields";
            continue;
        }
        for (const BulkRow& row : *rows) {
            auto& values = read.rows.emplace_back();
            for (const auto& field : row) {
                values.push_back(field ? std::optional<std::string>(std::string(field->begin(), field->end()))
                                       : std::nullopt);
            }
        }
        EXPECT_EQ(read.rows.size(), table.rows) << table.file;
    }
    return tables;
}

// A SQLite save of the same recovery, read back with the sqlite3 library: each value
// in the CSV files' spelling (blobs as 0x..., reals in their shortest exact text).
FileTables SaveAsSqlite(CVantorSQLParser& session, const std::filesystem::path& file) {
    {
        SqliteSink sink(file);
        SaveTables(session, file.parent_path(), sink);
    }
    FileTables tables;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << file << " does not open";
        sqlite3_close(db);
        return tables;
    }
    auto query = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& onRow) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW) onRow(statement);
        sqlite3_finalize(statement);
    };
    auto text = [](sqlite3_stmt* statement, int k) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, k)),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement, k)));
    };
    std::vector<std::pair<std::string, std::string>> names;  // SQLite table, source table
    query("SELECT name, source_name FROM pendrel_tables", [&](sqlite3_stmt* row) {
        names.emplace_back(text(row, 0), text(row, 1));
    });
    std::map<std::string, std::vector<std::string>> headers;  // by SQLite table
    query("SELECT table_name, column_name FROM pendrel_columns ORDER BY table_name, position",
          [&](sqlite3_stmt* row) { headers[text(row, 0)].push_back(text(row, 1)); });
    for (const auto& [table, source] : names) {
        FileTable& read = tables[source];
        read.header = headers[table];
        query("SELECT * FROM " + SqliteQuoted(table), [&](sqlite3_stmt* row) {
            auto& values = read.rows.emplace_back();
            for (int k = 0; k < sqlite3_column_count(row); ++k) {
                switch (sqlite3_column_type(row, k)) {
                    case SQLITE_NULL: values.emplace_back(); break;
                    case SQLITE_FLOAT: {
                        char buffer[64];
                        const auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(row, k)).ptr;
                        values.emplace_back(std::string(buffer, end));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, k));
                        std::string hex = "0x";
                        for (int b = 0; b < sqlite3_column_bytes(row, k); ++b) {
                            hex += "0123456789ABCDEF"[bytes[b] >> 4];
                            hex += "0123456789ABCDEF"[bytes[b] & 15];
                        }
                        values.emplace_back(std::move(hex));
                        break;
                    }
                    default: values.emplace_back(text(row, k));
                }
            }
        });
    }
    sqlite3_close(db);
    return tables;
}

void CompareTable(CVantorSQLParser& session, std::span<const std::uint8_t> pages, const CatalogObject& object,
                  const ScriptRows& scripts, const FileTables& csv, const FileTables& sqlite, const FileTables& bulk,
                  FileFigures& figures,
                  const std::string& file) {
    const std::u16string name = session.Results().QualifiedName(object);
    CSysTableReader layout;
    if (!layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(object.id)))) {
        ADD_FAILURE() << file << " " << ToUtf8(name) << ": no column layout";
        return;
    }
    const bool is2000 = session.IsSql2000();
    const std::vector<ColumnPlan> plans = PlanColumns(layout, is2000);
    const auto& columns = layout.Columns();
    std::vector<RawColumnType> types;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::uint32_t codePage = CodePageFromCollation(columns[c].collationId);
        if (codePage == 0) codePage = CDataConversion::CharCodePage();
        if (codePage == 0) codePage = 1252;
        types.push_back({columns[c].typeId, plans[c].length, columns[c].scale, codePage});
    }

    // The independent side: every data record of the table's data pages.
    std::vector<ColumnTally> tallies(columns.size());
    std::size_t records = 0;
    const auto pageOfTable = [&](const RawPageHeader& header) {
        if (is2000) return header.objectId == static_cast<std::uint32_t>(object.id);
        const auto unit = [&](std::uint64_t indexId) {
            return (indexId << 48) | (static_cast<std::uint64_t>(header.objectId) << 16);
        };
        // Pre-release 2005 files mark the pages of index 1's unit with index id 0.
        return layout.HoldsRowsOfUnit(unit(header.indexId)) || (header.indexId == 0 && layout.HoldsRowsOfUnit(unit(1)));
    };
    std::vector<std::vector<std::optional<std::string>>> storedRows;
    ForEachDataRecord(pages, pageOfTable, [&](const RawRecord& record) {
        ++records;
        auto& row = storedRows.emplace_back(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ColumnPlan& plan = plans[c];
            // A computed column that is not persisted has nothing stored.
            if ((plan.source != ColumnSource::Fixed && plan.source != ColumnSource::Variable) ||
                columns[c].computed == ComputedKind::Computed) {
                tallies[c].compared = false;
                continue;
            }
            row[c] = StoredKey(record, plan, types[c]);
            if (!row[c]) tallies[c].compared = false;
        }
    });

    // The program's side: the exchange text of every cell.
    // A list page at a time, as show --all takes them; the sink holds one page only.
    ExchangeRows written;
    ExchangeRows page;
    session.ShowObject(name, &page, nullptr, ObjectKind::Table, u"", false);
    written.headings = page.headings;
    while (true) {
        std::move(page.rows.begin(), page.rows.end(), std::back_inserter(written.rows));
        page.rows.clear();
        if (!session.Preview().hasMore || !session.SelectPreviewPage(CVantorSQLParser::PageMove::Next)) break;
        session.LoadPage(&page, true);
    }
    EXPECT_EQ(written.rows.size(), records) << file << " " << ToUtf8(name) << ": rows shown against records read";

    std::vector<std::optional<std::size_t>> cellOf(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto it = std::find(written.headings.begin(), written.headings.end(), columns[c].name);
        if (it != written.headings.end()) cellOf[c] = static_cast<std::size_t>(it - written.headings.begin());
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        ColumnTally& tally = tallies[c];
        if (!tally.compared || !cellOf[c]) {
            figures.notCompared += records;
            continue;
        }
        for (const auto& row : storedRows) ++tally.balance[*row[c]];
        for (const auto& row : written.rows) {
            const auto& cell = *cellOf[c] < row.size() ? row[*cellOf[c]] : std::nullopt;
            --tally.balance[cell ? WrittenValueKey(types[c], ToUtf8(*cell)) : std::string(kNullKey)];
        }
        // The data scripts' literals of the column, balanced against the same stored values.
        const auto scripted = scripts.find(ToUtf8(name));
        const std::size_t scriptRows = scripted == scripts.end() ? 0 : scripted->second.size();
        EXPECT_EQ(scriptRows, storedRows.size()) << file << " " << ToUtf8(name) << ": INSERTs against records read";
        std::map<std::string, long> scriptBalance;
        for (const auto& row : storedRows) ++scriptBalance[*row[c]];
        bool literalsCompared = true;
        for (std::size_t r = 0; r < scriptRows && literalsCompared; ++r) {
            const auto& inserted = scripted->second[r];
            const auto literal = inserted.find(ToUtf8(columns[c].name));
            const auto key = literal == inserted.end() ? std::nullopt : LiteralKey(types[c], literal->second);
            if (!key) literalsCompared = false;
            else --scriptBalance[*key];
        }
        if (literalsCompared) {
            figures.literalsCompared += scriptRows;
            for (const auto& [key, count] : scriptBalance) {
                if (count == 0) continue;
                ++figures.literalMismatches;
                ADD_FAILURE() << file << " " << ToUtf8(name) << "." << ToUtf8(columns[c].name) << " script literal: "
                              << (count > 0 ? "stored, not written: " : "written, not stored: ") << key.substr(0, 120)
                              << " (x" << std::abs(count) << ")";
            }
        }
        // The CSV file's and the SQLite table's column, balanced against the same stored values.
        const std::string where = file + " " + ToUtf8(name) + "." + ToUtf8(columns[c].name);
        CompareSavedColumn("CSV", csv, ToUtf8(name), ToUtf8(columns[c].name), types[c], storedRows, c, where,
                           figures.csvCompared, figures.csvMismatches);
        CompareSavedColumn("SQLite", sqlite, ToUtf8(name), ToUtf8(columns[c].name), types[c], storedRows, c, where,
                           figures.sqliteCompared, figures.sqliteMismatches);
        CompareSavedColumn("bulk", bulk, ToUtf8(name), ToUtf8(columns[c].name), types[c], storedRows, c, where,
                           figures.bulkCompared, figures.bulkMismatches);
        figures.compared += storedRows.size();
        std::size_t off = 0;
        std::string examples;
        for (const auto& [key, count] : tally.balance) {
            if (count == 0) continue;
            off += static_cast<std::size_t>(std::abs(count));
            if (examples.size() < 600) {
                examples += "\n    " + std::string(count > 0 ? "stored, not written: " : "written, not stored: ") +
                            key.substr(0, 120) + " (x" + std::to_string(std::abs(count)) + ")";
            }
        }
        if (off > 0) {
            figures.mismatches += off;
            ADD_FAILURE() << file << " " << ToUtf8(name) << "." << ToUtf8(columns[c].name) << " (type "
                          << columns[c].typeId << "): " << off << " values differ" << examples;
        }
    }
    figures.records += records;
    ++figures.tables;
}

class CorpusValueFidelity : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusValueFidelity, EveryStoredValueReadsBackFromItsExchangeText) {
    const CorpusEntry& entry = GetParam();
    const auto start = std::chrono::steady_clock::now();
    TempOwner owner;
    CVantorSQLParser session;
    session.version = CorpusVersion(entry.versionNumber);
    session.scanMode = ScanMode::Standard;
    session.owner = &owner;
    ASSERT_TRUE(session.Parse(CorpusDir() / entry.fileName)) << ToUtf8(session.ErrorText());
    // The type catalog names the database's code page of char and varchar data.
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);

    const auto pages = ReadRawPages(CorpusDir() / entry.fileName);
    ASSERT_TRUE(pages) << entry.fileName;
    // The data scripts, written as a user would write them.
    TempOwner scriptFolder;
    std::filesystem::create_directory(scriptFolder.TemporaryFolder() / "out");
    const CliResult exported = RunCli({"export", "--sql-version", ManualVersionOption(entry.versionNumber),
                                       (CorpusDir() / entry.fileName).string(), "--out",
                                       (scriptFolder.TemporaryFolder() / "out").string()});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    const ScriptRows scripts = ReadDataScripts(scriptFolder.TemporaryFolder() / "out");
    // The CSV files, saved from the same recovery.
    std::filesystem::create_directory(scriptFolder.TemporaryFolder() / "csv");
    const FileTables csv = SaveAsCsv(session, scriptFolder.TemporaryFolder() / "csv");
    const FileTables sqlite = SaveAsSqlite(session, scriptFolder.TemporaryFolder() / "saved.db");
    std::filesystem::create_directory(scriptFolder.TemporaryFolder() / "bulk");
    const FileTables bulk = SaveAsBulk(session, scriptFolder.TemporaryFolder() / "bulk");

    FileFigures figures;
    for (const CatalogObject& object : session.Results().objects) {
        if (object.type != "U " || object.shipped || object.name == u"dtproperties") continue;
        CompareTable(session, *pages, object, scripts, csv, sqlite, bulk, figures, entry.fileName);
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu tables, %zu records, %zu values compared, %zu not compared, %zu mismatches; "
                "%zu script literals compared, %zu differ; %zu CSV values compared, %zu differ; "
                "%zu SQLite values compared, %zu differ; %zu bulk values compared, %zu differ; %.1f s\n",
                entry.fileName.c_str(), figures.tables, figures.records, figures.compared, figures.notCompared,
                figures.mismatches, figures.literalsCompared, figures.literalMismatches, figures.csvCompared,
                figures.csvMismatches, figures.sqliteCompared, figures.sqliteMismatches, figures.bulkCompared, figures.bulkMismatches, seconds);
    RecordProperty("values_compared", static_cast<int>(figures.compared));
    RecordProperty("mismatches", static_cast<int>(figures.mismatches));
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.size() - 4);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusValueFidelity, ::testing::ValuesIn(CorpusManifest()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusValueFidelity);

TEST(CorpusValueFidelityPresence, SaysWhenTheCorpusIsAbsent) {
    const std::vector<CorpusEntry> entries = CorpusManifest();
    if (entries.empty()) GTEST_SKIP() << "corpus folder absent; stored values not compared with show's text";
    for (const CorpusEntry& entry : entries) EXPECT_TRUE(std::filesystem::is_regular_file(CorpusDir() / entry.fileName)) << entry.fileName;
}

}  // namespace
}  // namespace pendrel::testing
