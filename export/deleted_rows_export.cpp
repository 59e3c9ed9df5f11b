#include "export/deleted_rows_export.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "convert/utf.h"
#include "export/data_export.h"
#include "export/row_sink.h"
#include "export/script_sink.h"
#include "export/script_file.h"
#include "platform/folders.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kIntType = 56;
constexpr std::uint32_t kVarCharType = 167;
constexpr std::uint32_t kKindLength = 16;

ColumnDef OriginColumn(std::u16string_view name, std::uint32_t type, std::uint32_t length) {
    ColumnDef column;
    column.name = std::u16string(name);
    column.typeId = type;
    column.length = length;
    return column;
}

ITEM IntItem(std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return ITEM::fromBytes(bytes);
}

ITEM KindItem(DeletedKind kind) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t c : DeletedKindName(kind)) bytes.push_back(static_cast<std::uint8_t>(c));
    return ITEM::fromBytes(bytes);
}

// The columns of the deleted rows' table; `kept` receives the table columns it takes.
CSysTableReader DeletedRowsLayout(const CSysTableReader& layout, bool withFile, std::vector<std::size_t>& kept) {
    std::vector<ColumnDef> columns;
    if (withFile) columns.push_back(OriginColumn(kOriginFileColumn, kIntType, 4));
    columns.push_back(OriginColumn(kOriginPageColumn, kIntType, 4));
    columns.push_back(OriginColumn(kOriginOffsetColumn, kIntType, 4));
    columns.push_back(OriginColumn(kOriginKindColumn, kVarCharType, kKindLength));
    for (std::size_t k = 0; k < layout.Columns().size(); ++k) {
        if (layout.Columns()[k].computed != ComputedKind::None) continue;
        kept.push_back(k);
        columns.push_back(layout.Columns()[k]);
    }
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k].columnId = static_cast<std::uint32_t>(k + 1);
    CSysTableReader deleted;
    deleted.DeclareColumns(layout.Name() + u"_deleted", columns, {});
    deleted.SetIdentityPairs(std::vector<IdentityPair>(columns.size()));
    return deleted;
}

// The save's current object while deleted rows are written under a name of their own
// ("<table>_deleted", "dbo.Dropped_<id>"). It has no object id: nothing of a table's
// catalog (its keys, its account) is theirs.
class CurrentObjectName {
public:
    CurrentObjectName(SaveSettings& save, std::u16string name)
        : save_(save), name_(std::exchange(save.objectName, std::move(name))), id_(std::exchange(save.objectId, 0)) {}
    ~CurrentObjectName() {
        save_.objectName = std::move(name_);
        save_.objectId = id_;
    }
    CurrentObjectName(const CurrentObjectName&) = delete;
    CurrentObjectName& operator=(const CurrentObjectName&) = delete;

private:
    SaveSettings& save_;
    std::u16string name_;
    std::uint32_t id_;
};

// Writes the rows the fetch hands over into "<current object>_deleted" through the
// save's output; the rows written.
std::uint64_t ExportRowsApart(CVantorSQLParser& session, const CSysTableReader& layout,
                              const std::function<void(const DeletedRowSink&)>& fetch) {
    SaveSettings& save = session.Save();
    if (!save.batchFileMode && save.connection == nullptr) return 0;
    std::vector<std::size_t> kept;
    const bool withFile = OriginNamesFile(session);
    CSysTableReader deletedLayout = DeletedRowsLayout(layout, withFile, kept);
    const CurrentObjectName name(save, save.objectName + u"_deleted");
    ScriptSink scripts;
    ISaveSink& sink = save.sink != nullptr ? *save.sink : scripts;
    std::unique_ptr<ITableRowSink> rows;
    bool failed = false;
    fetch([&](const DeletedRowOrigin& origin, ROWS row) {
        // The table is opened with its first row: a table without deleted rows gets none.
        if (!rows) rows = sink.OpenTable(session, deletedLayout);
        if (!rows) {
            failed = true;
            return false;
        }
        ROWS values;
        if (withFile) values.push_back(IntItem(origin.file));
        values.push_back(IntItem(origin.page));
        values.push_back(IntItem(origin.offset));
        values.push_back(KindItem(origin.kind));
        for (const std::size_t k : kept) values.push_back(k < row.size() ? std::move(row[k]) : ITEM::null());
        return rows->OnRow(origin.page, 0, values);
    });
    // The rows still gathered for the data script are written before they are counted.
    if (rows) rows->Drain();
    if (save.batchFileMode && !FlushStatementGroups(session)) session.Log().Log(save.objectName, FromUtf8(save.lastFileError));
    if (rows) rows->Finish();
    DeleteFolderTree(session.Files().ScratchFolder());
    return failed || !rows ? 0 : rows->RowsWritten();
}

}  // namespace

std::uint64_t ExportDeletedRows(CVantorSQLParser& session, const CSysTableReader& layout) {
    const std::uint32_t objectId = session.Save().objectId;
    return ExportRowsApart(session, layout, [&](const DeletedRowSink& sink) {
        FetchDeletedRows(session, objectId, layout, sink);
    });
}

bool ExportDeletedRowsOf(CVantorSQLParser& session, std::u16string_view tableName) {
    SaveSettings& save = session.Save();
    const std::optional<std::uint32_t> id = session.LookupObjectId(tableName);
    if (!id || session.ShouldStop()) return false;
    save.objectName = std::u16string(tableName);
    save.objectId = *id;
    CSysTableReader layout;
    layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(*id)));
    if (layout.Columns().empty()) return false;
    session.exporting = true;
    save.deletedRowsWritten = ExportDeletedRows(session, layout);
    session.exporting = false;
    return true;
}

std::vector<DroppedObjectSaved> ExportDroppedObjects(CVantorSQLParser& session, std::span<const std::u16string> only) {
    std::vector<DroppedObjectSaved> saved;
    for (const DroppedObject& object : FindDroppedObjects(session)) {
        if (session.ShouldStop()) break;
        if (!only.empty() && std::find(only.begin(), only.end(), object.name) == only.end()) continue;
        CSysTableReader layout;
        LoadDroppedObjectLayout(session, object, layout);
        const CurrentObjectName current(session.Save(), std::u16string(kDroppedObjectOwner) + object.name);
        const std::uint64_t rows = ExportRowsApart(session, layout, [&](const DeletedRowSink& sink) {
            FetchDroppedObjectRows(session, object, layout, sink);
        });
        if (rows != 0) saved.push_back({session.Save().objectName + u"_deleted", rows});
        if (!session.Save().outputErrors.empty()) break;
    }
    return saved;
}

}  // namespace pendrel
