#include "export/script_sink.h"

#include "export/data_export.h"
#include "export/table_definition.h"

namespace pendrel {

std::unique_ptr<ITableRowSink> ScriptSink::OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) {
    if (!WriteTableDefinition(session, layout)) return nullptr;
    const std::optional<unsigned> workers = session.Save().formatWorkers;
    return std::make_unique<CTableRowExport>(session, layout, workers ? *workers : RowFormatWorkers::DefaultCount());
}

bool ScriptSink::ExportObject(CVantorSQLParser& session, const SaveItem& item) {
    return session.ShowObject(item.name, nullptr, nullptr, item.kind, item.tableName, true);
}

}  // namespace pendrel
