#include "export/deleted_rows_list.h"

#include <optional>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "engine/deleted_rows.h"
#include "engine/recovery_session.h"
#include "export/record_cells.h"

namespace pendrel {

std::size_t ListDeletedRows(CVantorSQLParser& session, std::u16string_view tableName, IRecordListSink& list,
                            CSysTableReader* layoutOut) {
    const std::optional<std::uint32_t> id = session.LookupObjectId(tableName);
    CSysTableReader layout;
    if (id) layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(*id)));
    list.ShowRecords();
    for (const std::u16string_view origin : {kOriginPageColumn, kOriginOffsetColumn, kOriginKindColumn})
        list.AddColumn(origin);
    for (const ColumnDef& column : layout.Columns()) list.AddColumn(column.name);
    std::size_t rows = 0;
    if (id) {
        FetchDeletedRows(session, *id, layout, [&](const DeletedRowOrigin& origin, ROWS row) {
            std::vector<std::optional<std::u16string>> cells{FromUtf8(std::to_string(origin.page)),
                                                             FromUtf8(std::to_string(origin.offset)),
                                                             std::u16string(DeletedKindName(origin.kind))};
            for (std::size_t k = 0; k < row.size() && k < layout.Columns().size(); ++k)
                cells.push_back(RecordCellText(row[k], layout.Columns()[k], list.Style()));
            list.AddCells(std::move(cells));
            ++rows;
            return true;
        });
    }
    if (layoutOut != nullptr) *layoutOut = std::move(layout);
    return rows;
}

}  // namespace pendrel
