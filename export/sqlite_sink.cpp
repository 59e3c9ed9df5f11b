#include "export/sqlite_sink.h"

#include <algorithm>
#include <charconv>
#include <sqlite3.h>

#include "convert/utf.h"
#include "export/column_problems.h"
#include "export/exchange_value.h"
#include "export/table_shape.h"

namespace pendrel {
namespace {

// Rows per transaction: few commits, and little lost work when the disk fills up.
constexpr std::uint64_t kRowsPerTransaction = 50000;

constexpr const char* kMetadataTables =
    "CREATE TABLE pendrel_tables (name TEXT PRIMARY KEY, source_name TEXT, source_schema TEXT, source_table TEXT, "
    "rows INTEGER, catalog_rows INTEGER, rows_recovered INTEGER, records_not_decodable INTEGER, "
    "pages_unreadable INTEGER, values_not_decodable INTEGER);"
    "CREATE TABLE pendrel_columns (table_name TEXT, position INTEGER, column_name TEXT, sql_server_type TEXT, "
    "nullable INTEGER, is_identity INTEGER, primary_key_position INTEGER, PRIMARY KEY (table_name, position));"
    "CREATE TABLE pendrel_objects (name TEXT, kind TEXT, table_name TEXT, definition TEXT);";

enum class Affinity { Integer, Real, Blob, Text, None };

Affinity AffinityOf(std::uint32_t typeId) {
    switch (typeId) {
        case 48: case 52: case 56: case 127: case 104: return Affinity::Integer;  // tinyint ... bigint, bit
        case 59: case 62: return Affinity::Real;                                  // real, float
        case 34: case 165: case 173: case 189: case 128: case 129: case 130: case 240:
            return Affinity::Blob;  // image, varbinary, binary, timestamp, CLR types
        case 98: return Affinity::None;  // sql_variant keeps each value's own kind
        default: return Affinity::Text;  // texts, dates, uniqueidentifier, decimal and money (every digit)
    }
}

const char* DeclaredType(Affinity affinity) {
    switch (affinity) {
        case Affinity::Integer: return " INTEGER";
        case Affinity::Real: return " REAL";
        case Affinity::Blob: return " BLOB";
        case Affinity::Text: return " TEXT";
        case Affinity::None: return "";
    }
    return "";
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view hex) {
    if (hex.starts_with("0x") || hex.starts_with("0X")) hex.remove_prefix(2);
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const auto [end, error] = std::from_chars(hex.data() + 2 * k, hex.data() + 2 * k + 2, bytes[k], 16);
        if (error != std::errc() || end != hex.data() + 2 * k + 2) return std::nullopt;
    }
    return bytes;
}

// Binds one value in the nearest SQLite form; text where the form does not fit.
void BindValue(sqlite3_stmt* statement, int place, const ExchangeValue& value, Affinity affinity) {
    if (!value.text) {
        sqlite3_bind_null(statement, place);
        return;
    }
    const std::string utf8 = ToUtf8(*value.text);
    if (affinity == Affinity::Integer) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), number);
        if (error == std::errc() && end == utf8.data() + utf8.size() && !utf8.empty()) {
            sqlite3_bind_int64(statement, place, number);
            return;
        }
    } else if (affinity == Affinity::Real) {
        double number = 0;
        const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), number);
        if (error == std::errc() && end == utf8.data() + utf8.size() && !utf8.empty()) {
            sqlite3_bind_double(statement, place, number);
            return;
        }
    } else if (affinity == Affinity::Blob && (value.form == LiteralForm::Hex || value.form == LiteralForm::Expression)) {
        if (const auto bytes = HexBytes(utf8)) {
            // A zero-length blob is bound with a valid pointer so that it stays a blob, not NULL.
            static const std::uint8_t kNone = 0;
            sqlite3_bind_blob64(statement, place, bytes->empty() ? &kNone : bytes->data(), bytes->size(),
                                SQLITE_TRANSIENT);
            return;
        }
    }
    const std::string text = value.form == LiteralForm::Hex ? "0x" + utf8 : utf8;
    sqlite3_bind_text64(statement, place, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

class SqliteTableRows : public ITableRowSink {
public:
    SqliteTableRows(CVantorSQLParser& session, SqliteSink& sink, TableShape shape, std::string table,
                    sqlite3_stmt* insert)
        : session_(session), sink_(sink), shape_(std::move(shape)), table_(std::move(table)), insert_(insert) {
        for (const ShapeColumn& column : shape_.columns) affinities_.push_back(AffinityOf(column.def.typeId));
    }
    ~SqliteTableRows() override { sqlite3_finalize(insert_); }
    SqliteTableRows(const SqliteTableRows&) = delete;
    SqliteTableRows& operator=(const SqliteTableRows&) = delete;

    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        if (session_.ShouldStop() || failed_) return false;
        if (pending_ == 0 && !Begin()) return false;
        for (std::size_t c = 0; c < shape_.columns.size(); ++c) {
            const ShapeColumn& column = shape_.columns[c];
            const ExchangeValue value =
                column.index < row.size() ? ExchangeCell(row[column.index], column.def) : ExchangeValue{};
            if (!value.problem.empty()) problems_.Note(column.def.name, value.problem);
            BindValue(insert_, static_cast<int>(c + 1), value, affinities_[c]);
        }
        const int result = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
        if (result != SQLITE_DONE) {
            if (result == SQLITE_TOOBIG || result == SQLITE_CONSTRAINT || result == SQLITE_MISMATCH) {
                // One row the database refuses (a value past its size limit): logged, the save goes on.
                ++rowsRefused_;
                if (rowsRefused_ == 1) {
                    session_.Log().Log(shape_.qualifiedName, u"a row was refused by the SQLite database: " +
                                                                 FromUtf8(sqlite3_errmsg(sink_.Handle())));
                }
                return true;
            }
            failed_ = true;
            sink_.Fail(session_, "cannot write");
            LogFailure();
            pending_ = 0;
            return false;
        }
        if (++pending_ >= kRowsPerTransaction) return Commit();
        return true;
    }

    std::uint64_t RowsWritten() const override { return committed_ + pending_; }

    void Finish() override {
        if (!failed_ && pending_ != 0) Commit();
        problems_.Log(session_);
        if (rowsRefused_ > 1) {
            session_.Log().Log(shape_.qualifiedName, FromUtf8(std::to_string(rowsRefused_)) +
                                                         u" rows were refused by the SQLite database");
        }
        if (!failed_) WriteMetadata();
    }

private:
    bool Begin() {
        if (sink_.Execute(session_, "BEGIN")) return true;
        failed_ = true;
        LogFailure();
        return false;
    }
    bool Commit() {
        if (!sink_.Execute(session_, "COMMIT")) {
            failed_ = true;
            LogFailure();
            pending_ = 0;
            return false;
        }
        committed_ += pending_;
        pending_ = 0;
        return true;
    }
    void LogFailure() { session_.Log().Log(shape_.qualifiedName, FromUtf8(session_.Save().lastFileError)); }

    // The table's row in pendrel_tables, its columns in pendrel_columns, and its
    // primary key as a unique index, made after the rows so that none is refused.
    void WriteMetadata() {
        std::string sql = "INSERT INTO pendrel_tables (name, source_name, source_schema, source_table, rows) VALUES (" +
                          Literal(table_) + ", " + Literal(ToUtf8(shape_.qualifiedName)) + ", " +
                          Literal(ToUtf8(shape_.owner)) + ", " + Literal(ToUtf8(shape_.name)) + ", " +
                          std::to_string(RowsWritten()) + ");";
        for (std::size_t c = 0; c < shape_.columns.size(); ++c) {
            const ShapeColumn& column = shape_.columns[c];
            const auto key = std::find(shape_.primaryKey.begin(), shape_.primaryKey.end(), column.name);
            sql += "INSERT INTO pendrel_columns VALUES (" + Literal(table_) + ", " + std::to_string(c + 1) + ", " +
                   Literal(ToUtf8(column.name)) + ", " + Literal(ToUtf8(column.sqlType)) + ", " +
                   (column.nullable ? std::to_string(*column.nullable ? 1 : 0) : "NULL") + ", " +
                   (column.identity ? "1" : "0") + ", " +
                   (key == shape_.primaryKey.end() ? "NULL" : std::to_string(key - shape_.primaryKey.begin() + 1)) +
                   ");";
        }
        if (!sink_.Execute(session_, sql)) {
            LogFailure();
            return;
        }
        if (shape_.primaryKey.empty()) return;
        std::string columns;
        for (const std::u16string& name : shape_.primaryKey) {
            columns += (columns.empty() ? "" : ", ") + SqliteQuoted(ToUtf8(name));
        }
        const std::string index = "CREATE UNIQUE INDEX " + SqliteQuoted(table_ + "_primary_key") + " ON " +
                                  SqliteQuoted(table_) + " (" + columns + ")";
        if (sqlite3_exec(sink_.Handle(), index.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Rows that repeat a key (a damaged or rebuilt table) are kept; the key is not.
            session_.Log().Log(shape_.qualifiedName, u"the primary key was not created in the SQLite database: " +
                                                         FromUtf8(sqlite3_errmsg(sink_.Handle())));
        }
    }
    static std::string Literal(std::string_view text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'') out += '\'';
            out.push_back(c);
        }
        return out + "'";
    }

    CVantorSQLParser& session_;
    SqliteSink& sink_;
    TableShape shape_;
    std::string table_;
    sqlite3_stmt* insert_;
    std::vector<Affinity> affinities_;
    ColumnProblems problems_;
    std::uint64_t committed_ = 0;
    std::uint64_t pending_ = 0;
    std::uint64_t rowsRefused_ = 0;
    bool failed_ = false;
};

}  // namespace

std::string SqliteQuoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out.push_back(c);
    }
    return out + "\"";
}

std::string SqliteTableName(std::u16string_view owner, std::u16string_view name, std::set<std::string>& taken) {
    std::string base = owner.empty() || owner == u"dbo" ? ToUtf8(name) : ToUtf8(owner) + "." + ToUtf8(name);
    if (base.empty()) base = "table";
    if (Lower(base).starts_with("sqlite_") || Lower(base).starts_with("pendrel_")) base = "_" + base;
    std::string chosen = base;
    for (int n = 2; taken.contains(Lower(chosen)); ++n) chosen = base + "~" + std::to_string(n);
    taken.insert(Lower(chosen));
    return chosen;
}

SqliteSink::SqliteSink(std::filesystem::path file) : file_(std::move(file)) {}

SqliteSink::~SqliteSink() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

void SqliteSink::Fail(CVantorSQLParser& session, std::string_view what) {
    SaveSettings& save = session.Save();
    save.lastFileError = std::string(what) + " " + file_.string() + ": " +
                         (db_ != nullptr ? sqlite3_errmsg(db_) : "the database could not be opened");
    save.outputErrors.push_back(save.lastFileError);
    failed_ = true;
    if (session.owner != nullptr) session.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
}

bool SqliteSink::Execute(CVantorSQLParser& session, const std::string& sql) {
    if (!Opened(session)) return false;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Fail(session, "cannot write");
    return false;
}

bool SqliteSink::Opened(CVantorSQLParser& session) {
    if (db_ != nullptr) return !failed_;
    if (failed_) return false;
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        Fail(session, "cannot open");
        return false;
    }
    // A new file that only this run writes: no journal on disk and no waiting for the disk.
    if (sqlite3_exec(db_, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, kMetadataTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(session, "cannot write");
        return false;
    }
    return true;
}

std::unique_ptr<ITableRowSink> SqliteSink::OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) {
    if (layout.Columns().empty()) {
        session.Log().Log(session.Save().objectName, u"The table's columns are not known; it cannot be saved.");
        return nullptr;
    }
    if (!Opened(session)) return nullptr;
    TableShape shape = DescribeTable(session, layout);
    const std::string table = SqliteTableName(shape.owner, shape.name, tableNames_);
    std::string create = "CREATE TABLE " + SqliteQuoted(table) + " (";
    std::string places;
    for (std::size_t c = 0; c < shape.columns.size(); ++c) {
        create += (c == 0 ? "" : ", ") + SqliteQuoted(ToUtf8(shape.columns[c].name)) +
                  DeclaredType(AffinityOf(shape.columns[c].def.typeId));
        places += c == 0 ? "?" : ", ?";
    }
    create += ")";
    if (!Execute(session, create)) {
        session.Log().Log(shape.qualifiedName, FromUtf8(session.Save().lastFileError));
        return nullptr;
    }
    const std::string insert = "INSERT INTO " + SqliteQuoted(table) + " VALUES (" + places + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, insert.c_str(), static_cast<int>(insert.size()), &statement, nullptr) != SQLITE_OK) {
        Fail(session, "cannot write");
        session.Log().Log(shape.qualifiedName, FromUtf8(session.Save().lastFileError));
        return nullptr;
    }
    return std::make_unique<SqliteTableRows>(session, *this, std::move(shape), table, statement);
}

namespace {

// The text the script pane would show for the object.
class ObjectText : public IScriptPaneSink {
public:
    void ShowScript(std::u16string_view shown) override { text = shown; }
    std::u16string text;
};

}  // namespace

bool SqliteSink::ExportObject(CVantorSQLParser& session, const SaveItem& item) {
    if (!Opened(session)) return false;
    ObjectText shown;
    if (!session.ShowObject(item.name, nullptr, &shown, item.kind, item.tableName, false)) return false;
    sqlite3_stmt* statement = nullptr;
    const char* insert = "INSERT INTO pendrel_objects VALUES (?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db_, insert, -1, &statement, nullptr) != SQLITE_OK) {
        Fail(session, "cannot write");
        return false;
    }
    const std::string texts[] = {ToUtf8(item.name), ToUtf8(item.category), ToUtf8(item.tableName), ToUtf8(shown.text)};
    for (int k = 0; k < 4; ++k) {
        const std::string& text = texts[k];
        if (k == 2 && text.empty()) {
            sqlite3_bind_null(statement, k + 1);
        } else {
            sqlite3_bind_text64(statement, k + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    const bool written = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    if (!written) {
        Fail(session, "cannot write");
        session.Log().Log(item.name, FromUtf8(session.Save().lastFileError));
    }
    return written;
}

void SqliteSink::Close(CVantorSQLParser& session) {
    if (!Opened(session)) return;
    // What the recovery lost per table, now that every table's fetch is done.
    sqlite3_stmt* statement = nullptr;
    const char* update =
        "UPDATE pendrel_tables SET catalog_rows = ?, rows_recovered = ?, records_not_decodable = ?, "
        "pages_unreadable = ?, values_not_decodable = ? WHERE source_name = ?";
    if (sqlite3_prepare_v2(db_, update, -1, &statement, nullptr) == SQLITE_OK) {
        for (const CatalogObject& object : session.Results().objects) {
            const auto account = session.Accounts().find(object.id);
            if (object.type != "U " || account == session.Accounts().end()) continue;
            const TableAccount& a = account->second;
            if (a.catalogRows) sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(*a.catalogRows));
            else sqlite3_bind_null(statement, 1);
            sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(a.rowsRecovered));
            sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(a.recordsNotDecodable));
            sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(a.pagesUnreadable));
            sqlite3_bind_int64(statement, 5, static_cast<sqlite3_int64>(a.valuesNotDecodable));
            const std::string name = ToUtf8(session.Results().QualifiedName(object));
            sqlite3_bind_text64(statement, 6, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
    }
    sqlite3_finalize(statement);
    if (sqlite3_close(db_) != SQLITE_OK) Fail(session, "cannot close");
    db_ = nullptr;
    failed_ = true;  // closed: nothing more is written
}

std::u16string SqliteSink::Description() const { return u"into the SQLite database " + FromUtf8(file_.string()); }

}  // namespace pendrel
