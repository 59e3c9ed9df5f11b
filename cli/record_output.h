#pragma once
// The record list of the command line: collects what the session shows and
// prints it as an aligned table, TSV, CSV (RFC 4180) or JSON.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/display_sinks.h"

namespace pendrel::cli {

enum class RecordFormat { Table, Tsv, Csv, Json };

class RecordCollector : public IRecordListSink {
public:
    void ShowRecords() override {}
    void AddColumn(std::u16string_view heading) override;
    void AddRow(std::vector<std::u16string> cells) override;
    std::size_t RowCount() const override { return rows_.size(); }

    void ClearRows() { rows_.clear(); }
    const std::vector<std::string>& Columns() const { return columns_; }
    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

private:
    std::vector<std::string> columns_;             // UTF-8
    std::vector<std::vector<std::string>> rows_;  // UTF-8
};

// Writes the header (when withHeader) and the rows in the format.
void PrintRecords(std::FILE* out, RecordFormat format, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows, bool withHeader);

// "%d (%d - %d) Records" for a list page, as the record list's status band shows it.
std::string RecordRangeText(std::size_t rows, int pageNumber);

// RFC 4180 field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);

}  // namespace pendrel::cli
