#pragma once
// The table export: a table's definition, then one INSERT statement per row of its
// data pages, written to the data scripts "Data%d.sql" or executed through the
// connection.

#include <cstdint>
#include <string>

#include "convert/data_conversion.h"
#include "engine/recovery_session.h"
#include "export/column_problems.h"
#include "export/data_export_statement.h"
#include "export/row_format_workers.h"
#include "export/row_sink.h"
#include "export/schema_script.h"

namespace pendrel {

// The rows of one table's data pages turned into statements.
class CTableRowExport : public ITableRowSink {
public:
    // With formatWorkers, the rows' values are formatted on that many threads beside
    // the save's (batch-file mode only); 0 formats every row as it comes.
    CTableRowExport(CVantorSQLParser& session, const CSysTableReader& layout, unsigned formatWorkers = 0);
    ~CTableRowExport() override;

    // Rows whose statement was written to a data script or accepted by the target.
    std::uint64_t RowsWritten() const override;
    void Drain() override;
    void Finish() override;

    // Writes or executes the statement of one row of a data page. False ends the page:
    // a stop request, a full disk, a statement the target rejects, or SQL Server mode
    // without a connection.
    bool OnRow(std::uint32_t page, std::size_t rowIndex, ROWS& row) override;

    // Writes one error-log line per column whose values were not all decoded
    // exactly: how many, and why the first was not.
    void LogProblems();

private:
    void NoteProblem(const ColumnDef& column, std::u16string_view problem);

    // Appends the literal or the temporary-table reference of one value to values_ and
    // sources_; false ends the page.
    bool AppendValue(const ITEM& item, std::size_t column);
    // Writes or executes the statement of the row gathered in values_ and sources_.
    bool WriteStatement();
    // Batch-file mode with workers, once the batch being filled is full: hands it over,
    // and writes the oldest batches once enough wait.
    bool HandOverFull();
    // Writes the statements of a formatted batch; false once one could not be written.
    bool WriteBatch(RowFormatBatch& batch);
    // The batch's rows [row, end), which load no bulk file.
    bool WritePlainGroups(RowFormatBatch& batch, std::size_t row, std::size_t end);
    // A row that loads bulk files: its files go with its group, removed should it not reach the script.
    bool WriteBulkGroup(RowFormatBatch& batch, const RowBulkFiles& bulk);
    // Hands over the batch being filled and writes every batch handed over.
    bool WritePending();
    // Writes the oldest batches handed over until no more than leavePending wait.
    bool WriteFormatted(std::size_t leavePending);
    // Drops the batches handed over and the one filling, after a failed write.
    void DropPending();
    RowFormatBatch SpareBatch();
    void KeepBatch(RowFormatBatch batch);
    // Moves the run to the next data script once this group's INSERT passed the limit.
    void NoteGroupLength(std::int64_t length, std::size_t dropUnits);
    // The data script the next statement group goes to, made again only when the run moves to the next one.
    const std::filesystem::path& DataScript();
    // Removes the bulk files of a row whose statement group was not written.
    void DiscardRowBulkFiles();
    void LogFailure(std::u16string_view message);

    CVantorSQLParser& session_;
    const CSysTableReader& layout_;
    std::vector<std::u16string> names_;
    StatementGroupFrame frame_;  // the column types and the INSERT's texts around a row's values
    std::u16string groupHead_;                        // batch-file mode: the row's temporary-table texts
    std::vector<std::filesystem::path> rowBulkFiles_;  // the bulk files the row's group loads
    // The row's texts, kept from row to row so that their room is reused.
    std::u16string values_;
    std::u16string sources_;
    std::u16string statement_;                         // SQL Server mode: the INSERT
    std::filesystem::path dataScript_;
    std::int32_t dataScriptNumber_ = -1;
    std::uint64_t rowsWritten_ = 0;                   // SQL Server mode
    std::uint64_t scriptRowsBefore_ = 0;               // batch-file mode: the script files' count at the start
    ColumnProblems problems_;
    std::unique_ptr<RowFormatWorkers> workers_;  // nothing: rows are formatted as they come
    bool workerAdded_ = false;                   // for rows that load bulk files
    RowFormatBatch filling_;
    std::vector<RowFormatBatch> spareBatches_;
};

// The table export of the session's current object (Save().objectName and
// objectId) into the run's output (Save().sink, the scripts when there is none):
// loads its column layout, opens the table in the output and, when that
// succeeded, gives it the rows of every data page that the page map gives the
// table, emptying the scratch folder after each page. Save().rowsWritten receives
// the row count. False when the output could not open the table.
bool ExportTable(CVantorSQLParser& session);

}  // namespace pendrel
