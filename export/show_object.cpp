// The display and export entry of one object.
#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/data_export.h"
#include "export/object_script.h"

namespace pendrel {

std::optional<std::uint32_t> CVantorSQLParser::LookupObjectId(std::u16string_view qualifiedName) const {
    for (const CatalogObject& object : results_.objects) {
        if (results_.QualifiedName(object) == qualifiedName) return object.id;
    }
    return std::nullopt;
}

bool CVantorSQLParser::ShowObject(std::u16string_view objectName, IRecordListSink* list, IScriptPaneSink* script,
                                  ObjectKind kind, std::u16string_view ownerName, bool exportFlag) {
    if (ShouldStop()) return false;
    if (kind != ObjectKind::Table) {
        // Every other object is a script: shown in the pane, or written or sent.
        if (exportFlag) {
            save_.objectName = std::u16string(objectName);
            save_.objectId = LookupObjectId(objectName).value_or(0);
            exporting = true;
        }
        const ObjectScriptOutcome outcome = ExportObjectScript(*this, objectName, kind, ownerName, script, exportFlag);
        if (exportFlag) exporting = false;
        return outcome != ObjectScriptOutcome::Failed;
    }
    if (exportFlag) {
        save_.objectName = std::u16string(objectName);
        save_.objectId = LookupObjectId(objectName).value_or(0);
        exporting = true;
        const bool exported = ExportTable(*this);
        exporting = false;
        return exported;
    }
    systemPageSeen = false;
    preview_.objectName = std::u16string(objectName);
    preview_.objectId = LookupObjectId(objectName).value_or(0);
    if (list != nullptr) list->ShowRecords();
    return PreviewTable(list, true);
}

bool CVantorSQLParser::ShowCatalogTable(std::u16string_view tableName, IRecordListSink* list, IScriptPaneSink*,
                                        bool rowInsertion) {
    if (ShouldStop()) return false;
    systemPageSeen = false;
    preview_.currentTableName = std::u16string(tableName);
    preview_.objectName = std::u16string(tableName);
    preview_.objectId = LookupObjectId(tableName).value_or(0);
    if (list != nullptr) list->ShowRecords();
    return PreviewTable(list, rowInsertion);
}

}  // namespace pendrel
