#include "export/data_export.h"

#include <span>

#include "convert/collation.h"
#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "engine/table_fetch.h"
#include "export/deleted_rows_export.h"
#include "export/bulk_value.h"
#include "export/column_value_type.h"
#include "export/data_export_statement.h"
#include "export/database_connection.h"
#include "export/script_sink.h"
#include "export/script_file.h"
#include "export/sql_quoting.h"
#include "export/table_definition.h"
#include "platform/folders.h"
#include "tables/decode_tally.h"
#include "tables/table_rebuild.h"

namespace pendrel {
namespace {

}  // namespace

CTableRowExport::CTableRowExport(CVantorSQLParser& session, const CSysTableReader& layout, unsigned formatWorkers)
    : session_(session),
      layout_(layout),
      names_(ScriptColumnNames(layout.Columns())),
      frame_(layout.Columns(), MakeInsertFrame(TableNameForScripts(SplitQualifiedName(session.Save().objectName), session.IsSql2000()).name,
                             InsertColumnList(layout.Columns()),
                             HasIdentityColumn(layout) && !session.Save().withoutIdentity)),
      scriptRowsBefore_(session.ScriptFiles().RowsWritten()) {
    if (formatWorkers > 0 && session.Save().batchFileMode) {
        frame_.bulkFolder = session.Save().savingFolder;
        workers_ = std::make_unique<RowFormatWorkers>(
            formatWorkers, [this](RowFormatBatch& batch) { FormatStatementGroups(batch, frame_); });
    }
}

// The workers stop before the columns they format with go.
CTableRowExport::~CTableRowExport() { workers_.reset(); }

std::uint64_t CTableRowExport::RowsWritten() const {
    // In batch-file mode a row counts once the write that holds its group succeeded.
    return session_.Save().batchFileMode ? session_.ScriptFiles().RowsWritten() - scriptRowsBefore_ : rowsWritten_;
}

void CTableRowExport::LogFailure(std::u16string_view message) { session_.Log().Log(session_.Save().objectName, message); }

bool CTableRowExport::OnRow(std::uint32_t, std::size_t, ROWS& row) {
    if (session_.ShouldStop()) return false;
    const SaveSettings& save = session_.Save();
    if (!save.batchFileMode && save.connection == nullptr) return false;
    if (workers_) {
        if (filling_.TryAdd(row, frame_)) return !filling_.Full() || HandOverFull();
        // The row needs this thread (a value in a scratch file, a row too large to hold
        // back): the rows before it go first.
        if (!WritePending()) return false;
    }
    const std::vector<ColumnDef>& columns = layout_.Columns();
    values_.clear();
    sources_.clear();
    groupHead_.clear();
    rowBulkFiles_.clear();
    for (std::size_t k = 0; k < columns.size() && k < row.size(); ++k) {
        if (!IsInsertedColumn(columns[k])) continue;
        if (!AppendValue(row[k], k)) {
            DiscardRowBulkFiles();
            return false;
        }
    }
    TrimList(values_);
    TrimList(sources_);
    return WriteStatement();
}

void CTableRowExport::NoteProblem(const ColumnDef& column, std::u16string_view problem) {
    problems_.Note(column.name, problem);
}

void CTableRowExport::LogProblems() { problems_.Log(session_); }

void CTableRowExport::Drain() {
    if (workers_) WritePending();
}

void CTableRowExport::Finish() {
    Drain();
    LogProblems();
}

RowFormatBatch CTableRowExport::SpareBatch() {
    if (spareBatches_.empty()) return {};
    RowFormatBatch batch = std::move(spareBatches_.back());
    spareBatches_.pop_back();
    return batch;
}

void CTableRowExport::KeepBatch(RowFormatBatch batch) {
    // As many as can be in use at once: the one filling and those handed over.
    if (spareBatches_.size() > workers_->MostPending()) return;
    batch.Reset();
    spareBatches_.push_back(std::move(batch));
}

bool CTableRowExport::HandOverFull() {
    workers_->Submit(std::move(filling_));
    filling_ = SpareBatch();
    return WriteFormatted(workers_->MostPending() - 1);
}

bool CTableRowExport::WritePending() {
    if (filling_.Rows() > 0) {
        workers_->Submit(std::move(filling_));
        filling_ = SpareBatch();
    }
    return WriteFormatted(0);
}

bool CTableRowExport::WriteFormatted(std::size_t leavePending) {
    while (workers_->Pending() > leavePending) {
        std::optional<RowFormatBatch> formatted = workers_->Collect();
        if (!workerAdded_ && !formatted->bulkRows.empty()) {
            // Rows that load bulk files keep the workers busy making the files while the
            // save's thread waits for them: one more worker takes the core it leaves idle.
            workers_->AddWorker();
            workerAdded_ = true;
        }
        const bool written = WriteBatch(*formatted);
        KeepBatch(std::move(*formatted));
        if (!written) {
            DropPending();
            return false;
        }
    }
    return true;
}

void CTableRowExport::DropPending() {
    // Written after a failed write, these rows would leave a gap in the script: like
    // the groups that waited behind that write, they are not written and not counted,
    // and the bulk files their groups would load go with them.
    while (std::optional<RowFormatBatch> formatted = workers_->Collect()) {
        formatted->RemoveBulkFiles(0);
        KeepBatch(std::move(*formatted));
    }
    filling_.Reset();
}

bool CTableRowExport::WriteBatch(RowFormatBatch& batch) {
    std::size_t problem = 0;
    // The problems of the rows up to `row`, as the save's thread notes them while converting.
    const auto noteProblems = [&](std::size_t row) {
        for (; problem < batch.problems.size() && batch.problems[problem].row <= row; ++problem) {
            NoteProblem(layout_.Columns()[batch.problems[problem].column], batch.problems[problem].text);
        }
    };
    std::size_t row = 0;
    for (const RowBulkFiles& bulk : batch.bulkRows) {
        noteProblems(bulk.row);
        if (!WritePlainGroups(batch, row, bulk.row) || !WriteBulkGroup(batch, bulk)) return false;
        row = bulk.row + 1;
    }
    noteProblems(batch.Rows());
    return WritePlainGroups(batch, row, batch.Rows());
}

bool CTableRowExport::WritePlainGroups(RowFormatBatch& batch, std::size_t row, std::size_t end) {
    // In as few appends as the data-script rollover allows.
    while (row < end) {
        std::size_t taken = 0;
        const std::size_t from = row == 0 ? 0 : batch.groupEnds[row - 1];
        const std::int64_t length = AppendStatementGroups(session_, batch.groups, from,
                                                          std::span(batch.groupEnds).subspan(row, end - row),
                                                          DataScript(), kDataFileRollover, taken);
        if (length == kOutputFailed) {
            LogFailure(FromUtf8(session_.Save().lastFileError));
            batch.RemoveBulkFiles(row);
            return false;
        }
        NoteGroupLength(length, 0);
        row += taken;
    }
    return true;
}

bool CTableRowExport::WriteBulkGroup(RowFormatBatch& batch, const RowBulkFiles& bulk) {
    SaveSettings& save = session_.Save();
    // A bulk file that could not be written is reported as the save's thread reports it.
    for (const BulkFileWrite& failure : bulk.failures) {
        save.lastFileError = failure.error;
        save.outputErrors.push_back("cannot write " + failure.file.path.string() + ": " + failure.error);
        LogFailure(FromUtf8(failure.error));
        if (failure.file.result == BulkFileResult::DiskFull && session_.owner != nullptr) {
            session_.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
        }
    }
    if (bulk.abandoned) {
        batch.RemoveBulkFiles(bulk.row);
        return false;
    }
    // Should the group not reach the script, its bulk files go with it.
    std::size_t taken = 0;
    const std::size_t from = bulk.row == 0 ? 0 : batch.groupEnds[bulk.row - 1];
    const std::int64_t length =
        AppendStatementGroups(session_, batch.groups, from, std::span(batch.groupEnds).subspan(bulk.row, 1),
                              DataScript(), kDataFileRollover, taken, bulk.written);
    if (length == kOutputFailed) {
        LogFailure(FromUtf8(save.lastFileError));
        batch.RemoveBulkFiles(bulk.row);
        return false;
    }
    NoteGroupLength(length, bulk.dropUnits);
    return true;
}

bool CTableRowExport::AppendValue(const ITEM& item, std::size_t column) {
    const ColumnDef& def = layout_.Columns()[column];
    if (item.isNull || item.placeholder != 0 || item.inFile == 0 || IsScriptTextType(def.typeId)) {
        // The literal goes straight into the value list.
        const std::u16string problem = AppendScriptLiteral(values_, item, frame_.types[column]);
        if (!problem.empty()) NoteProblem(def, problem);
        values_ += kListSeparator;
        return true;
    }
    // A large binary value, held in memory or in a scratch file: loaded through a temporary table.
    const std::optional<BulkFile> written = WriteBulkFile(session_, item);
    if (!written) {
        NoteProblem(def, u"the large value could not be read; written as NULL");
        AppendListItem(values_, kNullText);
        return true;
    }
    SaveSettings& save = session_.Save();
    const BulkFile& bulk = *written;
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
        tempTable = BulkTempTableName(names_[column]);
        groupHead_ += BulkCreateText(tempTable) + BulkLoadText(tempTable, bulk.path);
    } else {
        tempTable = LoadBulkValue(session_, bulk.path, names_[column]).tempTable;
    }
    AppendListItem(sources_, QuoteIdentifier(tempTable));
    AppendListItem(values_, QuoteIdentifier(tempTable) + u".BulkData");
    return true;
}

void CTableRowExport::DiscardRowBulkFiles() {
    RemoveBulkFiles(rowBulkFiles_);
    rowBulkFiles_.clear();
}

const std::filesystem::path& CTableRowExport::DataScript() {
    const SaveSettings& save = session_.Save();
    if (dataScriptNumber_ != save.dataFileNumber) {
        dataScript_ = save.DataScriptPath();
        dataScriptNumber_ = save.dataFileNumber;
    }
    return dataScript_;
}

void CTableRowExport::NoteGroupLength(std::int64_t length, std::size_t dropUnits) {
    // A group is never split: the next one starts the next file once the INSERT passed the limit.
    const auto dropBytes = static_cast<std::int64_t>(2 * dropUnits);
    if (length - dropBytes > kDataFileRollover) ++session_.Save().dataFileNumber;
}

bool CTableRowExport::WriteStatement() {
    SaveSettings& save = session_.Save();
    if (save.batchFileMode) {
        // The group goes into the script's buffer in parts, with no copy of the whole group in between.
        const StatementGroupParts group = MakeStatementGroupParts(groupHead_, frame_.insert, values_, sources_);
        // Should the group not reach the script, its bulk files go with it.
        const std::int64_t length = AppendStatementGroup(session_, group.View(), DataScript(), 1, rowBulkFiles_);
        groupHead_.clear();
        if (length == kOutputFailed) {
            LogFailure(FromUtf8(save.lastFileError));
            DiscardRowBulkFiles();
            return false;
        }
        rowBulkFiles_.clear();
        NoteGroupLength(length, group.dropUnits);
        return true;
    }
    statement_.clear();
    AppendInsertStatement(statement_, frame_.insert, values_, sources_);
    const bool accepted = save.connection->Execute(statement_);
    const std::u16string failure = accepted ? std::u16string() : save.connection->ErrorDescription();
    if (!sources_.empty()) save.connection->Execute(DropTemporaryTables(sources_));
    if (!accepted) {
        LogFailure(failure);
        return false;
    }
    ++rowsWritten_;
    return true;
}

namespace {

// Keeps what the table's fetch got back for the save report, with a log line when something was lost.
void RecordAccount(CVantorSQLParser& session, TableAccount account) {
    SaveSettings& save = session.Save();
    if (account.Incomplete()) session.Log().Log(save.objectName, AccountLogLine(account));
    save.account = account;
    session.SetAccount(save.objectId, std::move(account));
}

}  // namespace

bool ExportTable(CVantorSQLParser& session) {
    SaveSettings& save = session.Save();
    save.rowsWritten = 0;
    save.account.reset();
    ScriptSink scripts;
    ISaveSink& sink = save.sink != nullptr ? *save.sink : scripts;
    const CFileManager files = session.Files();
    CSysTableReader layout;
    layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(save.objectId)));
    std::unique_ptr<ITableRowSink> rows = sink.OpenTable(session, layout);
    if (!rows) {
        // Without its columns the table cannot be saved: whatever it held is lost.
        if (layout.Columns().empty()) RecordAccount(session, FetchTableRows(session, save.objectId, layout, nullptr));
        return false;
    }
    // How a table damaged in the catalog was put back together reaches the error log.
    if (const auto rebuilt = session.Results().rebuilt.find(save.objectId); rebuilt != session.Results().rebuilt.end()) {
        for (const std::string& line : DescribeTableRebuild(rebuilt->second)) session.Log().Log(save.objectName, FromUtf8(line));
    }
    // SQL Server mode without a connection sends nothing.
    if (!save.batchFileMode && save.connection == nullptr) return true;
    DecodeTally tally;
    tally.Reset(layout.Columns().size());
    session.decodeTally = &tally;
    // The large values of one page never outlive the page; the rows written so far are
    // visible while the export runs, for the progress of a long save.
    TableAccount account = FetchTableRows(session, save.objectId, layout, rows.get(), [&session, &save, &rows] {
        save.rowsWritten = rows->RowsWritten();
        session.EmptyScratchFolder();
    });
    session.decodeTally = nullptr;
    // The rows still gathered for the data script are written before the table is counted.
    rows->Drain();
    if (save.batchFileMode && !FlushStatementGroups(session)) session.Log().Log(save.objectName, FromUtf8(save.lastFileError));
    // What the decoder could not read reaches the error log, per column.
    for (const std::u16string& line : DescribeDecodeTally(tally, layout.Columns())) {
        session.Log().Log(save.objectName, line);
    }
    rows->Finish();
    save.rowsWritten = rows->RowsWritten();
    // A save cut short by a stop says nothing of the table's losses.
    if (session.ShouldStop()) return true;
    if (save.deletedRows) save.deletedRowsWritten = ExportDeletedRows(session, layout);
    for (std::size_t values : tally.undecodedValues) account.valuesNotDecodable += values;
    RecordAccount(session, std::move(account));
    return true;
}

}  // namespace pendrel
