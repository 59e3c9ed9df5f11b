#include "export/bulk_sink.h"

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/added_columns.h"
#include "export/file_table_rows.h"
#include "export/schema_script.h"
#include "export/script_file.h"
#include "export/table_definition.h"

namespace pendrel {
namespace {

constexpr std::u16string_view kLoadOptions = u"DATAFILETYPE = 'widenative', KEEPIDENTITY, KEEPNULLS, TABLOCK";

class BulkTableRows : public FileTableRows {
public:
    BulkTableRows(CVantorSQLParser& session, BulkTable& table, const std::filesystem::path& path)
        : FileTableRows(session, path), table_(table) {}

    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        if (!Writable()) return false;
        fields_.clear();
        for (std::size_t k = 0; k < table_.columns.size(); ++k) {
            const NativeColumn& column = table_.columns[k];
            if (k < table_.addedLater.size() && table_.addedLater[k]) continue;
            if (k >= row.size() || column.def.computed != ComputedKind::None ||
                column.def.sparse == SparseKind::ColumnSet) {
                AppendNativeNull(fields_, column);
                continue;
            }
            const std::u16string problem = AppendNativeField(fields_, column, row[k]);
            if (!problem.empty()) problems_.Note(column.def.name, problem);
        }
        return WriteRow(fields_);
    }

    void Finish() override {
        FileTableRows::Finish();
        table_.rows = RowsWritten();
    }

private:
    BulkTable& table_;
    std::string fields_;
};

std::u16string Literal(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    return out;
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::unique_ptr<ITableRowSink> BulkSink::OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) {
    if (!WriteTableDefinition(session, layout)) return nullptr;
    const SaveSettings& save = session.Save();
    BulkTable& table = tables_.emplace_back();
    table.qualifiedName = save.objectName;
    table.objectId = save.objectId;
    table.target = TableNameForScripts(SplitQualifiedName(save.objectName), session.IsSql2000()).name;
    table.file = names_.Take(save.objectName, ".dat");
    const std::vector<ColumnDef>& columns = layout.Columns();
    table.addedLater = ColumnsAddedAfterFunctions(session, save.objectId, columns);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        // Schema.sql declares no column NOT NULL; an identity column is so of itself.
        const bool identity = !save.withoutIdentity && columns[k].computed == ComputedKind::None &&
                              IsIdentityColumn(layout, k);
        table.columns.push_back(NativeColumnOf(columns[k], !identity));
    }
    return std::make_unique<BulkTableRows>(session, table, folder_ / table.file);
}

bool BulkSink::ExportObject(CVantorSQLParser& session, const SaveItem& item) {
    return session.ShowObject(item.name, nullptr, nullptr, item.kind, item.tableName, true);
}

std::u16string BulkLoadScript(const std::filesystem::path& folder, const std::deque<BulkTable>& tables, bool schema,
                              bool objects) {
    std::u16string text =
        u"-- Loads the saved tables into the current database: the tables, their rows, then the other objects.\r\n"
        u"-- Run it with sqlcmd:  sqlcmd -S <server> -d <database> -i \"" +
        FromUtf8((folder / "Load.sql").string()) +
        u"\"\r\n"
        u"-- BULK INSERT reads the data files on the server: when the server sees this folder under another\r\n"
        u"-- path, or the folder has moved, set that path below. From a client, each table's bcp line\r\n"
        u"-- loads the same file (-N native Unicode, -E identity values kept, -k NULLs kept).\r\n"
        u":setvar folder \"" +
        FromUtf8(folder.string()) + u"\"\r\n";
    if (schema) text += u":r \"$(folder)/Schema.sql\"\r\nGO\r\n";
    for (const BulkTable& table : tables) {
        const std::u16string file = FromUtf8(table.file);
        text += u"-- bcp \"" + table.target + u"\" in \"" + file +
                u"\" -N -E -k -h TABLOCK -S <server> -d <database> -U <user>\r\n";
        text += u"BULK INSERT " + table.target + u" FROM '$(folder)/" + Literal(file) + u"' WITH (" +
                std::u16string(kLoadOptions) + u")\r\nGO\r\n";
    }
    if (objects) text += u":r \"$(folder)/Object.sql\"\r\nGO\r\n";
    return text;
}

void BulkSink::Close(CVantorSQLParser& session) {
    // The run closed the scripts; Load.sql names those it wrote.
    const std::u16string script =
        BulkLoadScript(folder_, tables_, IsFile(folder_ / "Schema.sql"), IsFile(folder_ / "Object.sql"));
    std::error_code ignored;
    std::filesystem::remove(folder_ / "Load.sql", ignored);
    if (AppendScript(session, script, folder_ / "Load.sql") == kOutputFailed) return;
    if (const FileFailure closing = session.ScriptFiles().Close(); closing.error != 0) {
        RecordOutputError(session, "cannot close", closing.path, closing.error);
    }
}

std::u16string BulkSink::Description() const { return u"as a bulk-load set in " + FromUtf8(folder_.string()); }

}  // namespace pendrel
