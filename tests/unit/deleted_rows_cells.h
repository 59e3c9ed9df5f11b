#pragma once
// What the deleted-rows tests share: rows as the exchange texts of their cells, with
// their origin, the (Id int, Name varchar) record their fixtures write, and a save.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/utf.h"
#include "engine/deleted_rows.h"
#include "export/record_cells.h"
#include "export_harness.h"
#include "tests/support/bytes.h"
#include "tests/support/record_builder.h"

namespace pendrel::test {

// A record of (Id int NOT NULL, Name varchar(20)): the fixed part ends at 8, two columns, one variable.
inline testsupport::Bytes IdNameRecord(std::int32_t id, std::string_view name) {
    testsupport::Bytes fixed;
    testsupport::appendLE<std::int32_t>(fixed, id);
    return testsupport::RecordBuilder(2).fixed(fixed).addVariable(testsupport::rawBytes(name)).build();
}

inline std::vector<std::string> Cells(const CSysTableReader& layout, const ROWS& row) {
    std::vector<std::string> cells;
    for (std::size_t k = 0; k < row.size(); ++k) {
        cells.push_back(ToUtf8(RecordCellText(row[k], layout.Columns()[k], CellStyle::Exchange).value_or(u"NULL")));
    }
    return cells;
}

struct FoundRow {
    DeletedRowOrigin origin;
    std::vector<std::string> cells;
    friend bool operator==(const FoundRow&, const FoundRow&) = default;
};

// A batch save of every object, with or without the deleted rows, and its scripts.
struct DeletedRowsSave {
    SaveReport report;
    std::u16string schema;
    std::u16string data;
};

inline DeletedRowsSave SaveWithDeletedRows(ExportSession& run, bool asked) {
    SaveTarget target = run.BatchTarget();
    target.deletedRows = asked;
    DeletedRowsSave saved;
    saved.report = run.Save(target);
    saved.schema = ScriptText(run.savingFolder() / "Schema.sql");
    saved.data = ScriptText(run.savingFolder() / "Data0.sql");
    return saved;
}

}  // namespace pendrel::test
