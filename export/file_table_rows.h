#pragma once
// The rows of one table written into a file of their own (a CSV file, a bulk data
// file): each row is appended whole and committed, so that the file always ends
// after a whole row. A row counts as written once the file took it; a failed write
// loses the rows still buffered, is logged once under the table and ends the page.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "export/column_problems.h"
#include "export/output_file.h"
#include "export/row_sink.h"

namespace pendrel {

class FileTableRows : public ITableRowSink {
public:
    FileTableRows(CVantorSQLParser& session, const std::filesystem::path& path);

    std::uint64_t RowsWritten() const override { return rowsWritten_ + rowsBuffered_; }
    // Closes the file and logs the values that could not be written exactly.
    void Finish() override;

protected:
    // False when the run is to stop or the file failed: the row is not to be made.
    bool Writable() const;
    // Appends bytes that are not a row (a header) and commits them.
    void WriteHead(std::string_view bytes);
    // Appends one whole row and commits it; false when the file failed.
    bool WriteRow(std::string_view row);

    CVantorSQLParser& session_;
    ColumnProblems problems_;

private:
    bool Committed(bool good);
    void LogFailure();

    OutputFile file_;
    std::uint64_t rowsWritten_ = 0;
    std::uint64_t rowsBuffered_ = 0;
    bool failureLogged_ = false;
};

}  // namespace pendrel
