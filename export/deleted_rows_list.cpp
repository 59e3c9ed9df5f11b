#include "export/deleted_rows_list.h"

#include <optional>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "engine/recovery_session.h"
#include "export/record_cells.h"

namespace pendrel {
namespace {

// The origin columns and the layout's columns, then every row the fetch hands over.
template <class Fetch>
DeletedRowCounts ListRowsWithOrigin(const CVantorSQLParser& session, const CSysTableReader& layout,
                                    IRecordListSink& list, Fetch&& fetch) {
    const bool withFile = OriginNamesFile(session);
    list.ShowRecords();
    if (withFile) list.AddColumn(kOriginFileColumn);
    for (const std::u16string_view origin : {kOriginPageColumn, kOriginOffsetColumn, kOriginKindColumn})
        list.AddColumn(origin);
    for (const ColumnDef& column : layout.Columns()) list.AddColumn(column.name);
    return fetch([&](const DeletedRowOrigin& origin, ROWS row) {
        std::vector<std::optional<std::u16string>> cells;
        if (withFile) cells.push_back(FromUtf8(std::to_string(origin.file)));
        cells.push_back(FromUtf8(std::to_string(origin.page)));
        cells.push_back(FromUtf8(std::to_string(origin.offset)));
        cells.push_back(std::u16string(DeletedKindName(origin.kind)));
        for (std::size_t k = 0; k < row.size() && k < layout.Columns().size(); ++k)
            cells.push_back(RecordCellText(row[k], layout.Columns()[k], list.Style()));
        list.AddCells(std::move(cells));
        return true;
    });
}

}  // namespace

DeletedRowCounts ListDeletedRows(CVantorSQLParser& session, std::u16string_view tableName, IRecordListSink& list,
                                 CSysTableReader* layoutOut) {
    const std::optional<std::uint32_t> id = session.LookupObjectId(tableName);
    CSysTableReader layout;
    if (id) layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(*id)));
    DeletedRowCounts rows = ListRowsWithOrigin(session, layout, list, [&](const DeletedRowSink& sink) {
        return id ? FetchDeletedRows(session, *id, layout, sink) : DeletedRowCounts{};
    });
    if (layoutOut != nullptr) *layoutOut = std::move(layout);
    return rows;
}

DeletedRowCounts ListDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object, IRecordListSink& list,
                                       CSysTableReader* layoutOut) {
    CSysTableReader layout;
    LoadDroppedObjectLayout(session, object, layout);
    DeletedRowCounts rows = ListRowsWithOrigin(session, layout, list, [&](const DeletedRowSink& sink) {
        return FetchDroppedObjectRows(session, object, layout, sink);
    });
    if (layoutOut != nullptr) *layoutOut = std::move(layout);
    return rows;
}

}  // namespace pendrel
