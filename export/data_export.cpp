#include "export/data_export.h"

#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "export/bulk_value.h"
#include "export/data_export_statement.h"
#include "export/database_connection.h"
#include "export/script_file.h"
#include "export/sql_quoting.h"
#include "export/table_definition.h"
#include "platform/folders.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kText = 35;
constexpr std::uint32_t kNText = 99;
constexpr std::uint32_t kVarChar = 167;
constexpr std::uint32_t kChar = 175;
constexpr std::uint32_t kTimestamp = 189;
constexpr std::uint32_t kNVarChar = 231;
constexpr std::uint32_t kXml = 241;

// Types whose values are text even when they are held in a scratch file.
bool IsTextType(std::uint32_t type) {
    return type == kXml || type == kText || type == kNText || type == kNVarChar || type == kVarChar;
}

// A substitute text (the computed-column marker, or the NULL marker of a column
// that is not decoded) is written as the text itself: as a char literal, or under
// the column's own type for the text types.
std::u16string PlaceholderLiteral(const ITEM& item, std::uint32_t type) {
    const std::u16string text = item.isNullMarker() ? std::u16string(kNullText) : item.text();
    return RenderScriptLiteral(text, IsTextType(type) ? type : kChar);
}

}  // namespace

CTableRowExport::CTableRowExport(CVantorSQLParser& session, CSysTableReader& layout)
    : session_(session),
      layout_(layout),
      names_(ScriptColumnNames(layout.Columns())),
      columnList_(InsertColumnList(layout.Columns())),
      target_(TableNameForScripts(SplitQualifiedName(session.Save().objectName), session.IsSql2000()).name),
      identityInsert_(HasIdentityColumn(layout) && !session.Save().withoutIdentity) {}

void CTableRowExport::ExportPageRows(std::uint32_t page) {
    session_.ReadTablePage(page, layout_, session_.Save().objectId,
                           layout_.AllocationUnitId(), this);
}

void CTableRowExport::LogFailure(std::u16string_view message) { session_.Log().Log(session_.Save().objectName, message); }

bool CTableRowExport::OnRow(std::uint32_t, std::size_t, ROWS row) {
    if (session_.ShouldStop()) return false;
    const SaveSettings& save = session_.Save();
    if (!save.batchFileMode && save.connection == nullptr) return false;
    const std::vector<ColumnDef>& columns = layout_.Columns();
    std::u16string values;
    std::u16string sources;
    groupHead_.clear();
    rowBulkFiles_.clear();
    for (std::size_t k = 0; k < columns.size() && k < row.size(); ++k) {
        if (columns[k].typeId == kTimestamp) continue;
        if (!AppendValue(row[k], columns[k], names_[k], values, sources)) {
            DiscardRowBulkFiles();
            return false;
        }
    }
    TrimList(values);
    TrimList(sources);
    return WriteStatement(InsertStatement(target_, columnList_, values, sources, identityInsert_), sources);
}

bool CTableRowExport::AppendValue(const ITEM& item, const ColumnDef& column, const std::u16string& name,
                                  std::u16string& values, std::u16string& sources) {
    if (item.placeholder != 0) {
        AppendListItem(values, PlaceholderLiteral(item, column.typeId));
        return true;
    }
    if (item.inFile != 1 || IsTextType(column.typeId)) {
        const std::u16string text = CDataConversion::ConvertToText(item, column.typeId, column.scale, false);
        AppendListItem(values, RenderScriptLiteral(text, column.typeId));
        return true;
    }
    // A large binary value, held in a scratch file: loaded through a temporary table.
    const std::u16string path = item.text();
    if (path.empty()) {
        AppendListItem(values, kNullText);
        return true;
    }
    SaveSettings& save = session_.Save();
    const BulkFile bulk = WriteBulkFile(session_, std::filesystem::path(ToUtf8(path)));
    if (bulk.result == BulkFileResult::DiskFull || bulk.result == BulkFileResult::Failed) {
        save.outputErrors.push_back("cannot write " + bulk.path.string() + ": " + save.lastFileError);
        LogFailure(FromUtf8(save.lastFileError));
        // Any other failure leaves the load to fail when the script runs; the row is kept.
        if (bulk.result == BulkFileResult::DiskFull) return false;
    }
    if (bulk.result == BulkFileResult::Written) rowBulkFiles_.push_back(bulk.path);
    std::u16string tempTable;
    if (save.batchFileMode) {
        // The temporary table's texts open the row's statement group, written as one.
        tempTable = BulkTempTableName(name);
        groupHead_ += BulkCreateText(tempTable) + BulkLoadText(tempTable, bulk.path);
    } else {
        tempTable = LoadBulkValue(session_, bulk.path, name).tempTable;
    }
    AppendListItem(sources, QuoteIdentifier(tempTable));
    AppendListItem(values, QuoteIdentifier(tempTable) + u".BulkData");
    return true;
}

void CTableRowExport::DiscardRowBulkFiles() {
    std::error_code ignored;
    for (const std::filesystem::path& path : rowBulkFiles_) std::filesystem::remove(path, ignored);
    rowBulkFiles_.clear();
}

bool CTableRowExport::WriteStatement(const std::u16string& statement, const std::u16string& sources) {
    SaveSettings& save = session_.Save();
    if (save.batchFileMode) {
        // The row's statement group (temporary tables and their loads, the INSERT, the
        // drop) is one append: a failure undoes all of it, never leaving a load without
        // its INSERT or a temporary table without its drop.
        const std::filesystem::path script = save.DataScriptPath();
        std::u16string group = std::move(groupHead_) + statement + u"\r\nGO\r\n";
        groupHead_.clear();
        const std::size_t statementEnd = group.size();
        if (!sources.empty()) group += u"\r\n" + DropTemporaryTables(sources);
        const std::int64_t length = AppendScript(session_, group, script);
        if (length == kOutputFailed) {
            LogFailure(FromUtf8(save.lastFileError));
            DiscardRowBulkFiles();
            return false;
        }
        rowBulkFiles_.clear();
        ++rowsWritten_;
        // A group is never split: the next one starts the next file once the INSERT passed the limit.
        const auto dropBytes = static_cast<std::int64_t>(2 * (group.size() - statementEnd));
        if (length - dropBytes > kDataFileRollover) ++save.dataFileNumber;
        return true;
    }
    const bool accepted = save.connection->Execute(statement);
    const std::u16string failure = accepted ? std::u16string() : save.connection->ErrorDescription();
    if (!sources.empty()) save.connection->Execute(DropTemporaryTables(sources));
    if (!accepted) {
        LogFailure(failure);
        return false;
    }
    ++rowsWritten_;
    return true;
}

bool ExportTable(CVantorSQLParser& session) {
    SaveSettings& save = session.Save();
    save.rowsWritten = 0;
    const CFileManager files = session.Files();
    CSysTableReader layout;
    layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(save.objectId)));
    if (!WriteTableDefinition(session, layout)) return false;
    // SQL Server mode without a connection sends nothing.
    if (!save.batchFileMode && save.connection == nullptr) return true;
    CTableRowExport rows(session, layout);
    for (const PageMapEntry& entry : session.PageMap()) {
        if (!session.PageBelongsToTable(entry, save.objectId, layout.AllocationUnitId())) continue;
        if (session.ShouldStop()) break;
        rows.ExportPageRows(entry.pageNumber);
        // The large values of one page never outlive the page.
        DeleteFolderTree(files.ScratchFolder());
    }
    save.rowsWritten = rows.RowsWritten();
    return true;
}

}  // namespace pendrel
