#pragma once
// The bulk-load output of a save: a set that SQL Server loads fast. Schema.sql and
// Object.sql as the scripts write them; per table one data file in bcp's native
// Unicode form ('widenative', see export/bulk_native.h) holding every row, large
// values included; and Load.sql, which sqlcmd runs: Schema.sql, one BULK INSERT per
// table from the folder named by its :setvar line, then Object.sql. Each table's bcp
// command line is written beside its BULK INSERT, for loading from another machine.
//
// A data file has one field per column of the table as Schema.sql declares it, in
// that order: the values of computed columns are written as NULL (the server ignores
// them on load and computes its own), as are those of a column set. A column takes
// NULL on the target except an identity column, so only identity values go without
// a prefix.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "export/bulk_native.h"
#include "export/row_sink.h"
#include "export/table_file_names.h"

namespace pendrel {

struct BulkTable {
    std::u16string qualifiedName;  // owner "." name, as the object tree shows it
    std::uint32_t objectId = 0;
    std::u16string target;         // the table as Schema.sql names it: [owner].[name]
    std::string file;              // the data file, relative to the folder
    std::vector<NativeColumn> columns;  // one field per column of the table
    std::vector<bool> addedLater;       // columns Schema.sql leaves out: no field (export/added_columns.h)
    std::uint64_t rows = 0;        // rows written to the file
};

class BulkSink : public ISaveSink {
public:
    explicit BulkSink(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Declares the table in Schema.sql and creates its data file.
    std::unique_ptr<ITableRowSink> OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) override;
    // Object.sql, as the scripts write it.
    bool ExportObject(CVantorSQLParser& session, const SaveItem& item) override;
    // Writes Load.sql.
    void Close(CVantorSQLParser& session) override;
    std::u16string Description() const override;
    bool WritesSchema() const override { return true; }

    const std::deque<BulkTable>& Tables() const { return tables_; }

private:
    std::filesystem::path folder_;
    TableFileNames names_;
    std::deque<BulkTable> tables_;
};

// The text of Load.sql for the tables of a save in `folder`; `schema` and `objects`
// say whether Schema.sql and Object.sql were written.
std::u16string BulkLoadScript(const std::filesystem::path& folder, const std::deque<BulkTable>& tables, bool schema,
                              bool objects);

}  // namespace pendrel
