#include "export/object_script.h"

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/database_connection.h"
#include "export/foreign_key_script.h"
#include "export/index_script.h"
#include "export/key_script.h"
#include "export/object_source.h"
#include "export/schema_script.h"
#include "export/script_file.h"
#include "export/user_type_script.h"

namespace pendrel {
namespace {

constexpr std::u16string_view kForeignKeyOptions2000 =
    u"ON DELETE / ON UPDATE actions and NOT FOR REPLICATION are not read from a SQL Server 2000 catalog; "
    u"the key is scripted without them: compare it with the source database.";

std::u16string SchemaTextFor(std::u16string_view owner, bool sql2000) {
    if (owner.empty()) return {};
    return SchemaScript(owner, sql2000).text;
}

// The object of that name; for a check or default, the one of the owning table when
// a damaged catalog names objects of several tables alike.
std::optional<std::uint32_t> ObjectIdOf(CVantorSQLParser& session, std::u16string_view objectName,
                                        std::u16string_view tableName) {
    if (const std::optional<std::uint32_t> tableId =
            tableName.empty() ? std::nullopt : session.LookupObjectId(tableName)) {
        const CatalogResults& results = session.Results();
        for (const CatalogObject& object : results.objects) {
            if (object.parent == *tableId && results.QualifiedName(object) == objectName) return object.id;
        }
    }
    return session.LookupObjectId(objectName);
}

std::u16string SourceTextOf(CVantorSQLParser& session, std::optional<std::uint32_t> id) {
    return id ? ObjectSourceText(session, *id) : std::u16string();
}

// Appends the text; false (logged) when the disk is full, false (silently) when the
// file cannot be opened.
bool Append(CVantorSQLParser& session, std::u16string_view objectName, const std::u16string& text) {
    const std::int64_t length = AppendScript(session, text, session.Save().savingFolder / "Object.sql", true);
    if (length == kDiskFull) {
        session.Log().Log(objectName, FromUtf8(session.Save().lastFileError));
    }
    return length > 0;
}

ObjectScriptOutcome WriteBatchFile(CVantorSQLParser& session, std::u16string_view objectName,
                                   const ObjectScriptTexts& texts) {
    if (!texts.schema.empty() && !Append(session, objectName, texts.schema + std::u16string(kBatchEnd))) {
        return ObjectScriptOutcome::Failed;
    }
    if (!texts.columns.empty() && !Append(session, objectName, texts.columns + std::u16string(kBatchEnd))) {
        return ObjectScriptOutcome::Failed;
    }
    return Append(session, objectName, texts.main + std::u16string(kObjectEnd)) ? ObjectScriptOutcome::Done
                                                                                : ObjectScriptOutcome::Failed;
}

ObjectScriptOutcome Execute(CVantorSQLParser& session, std::u16string_view objectName, const ObjectScriptTexts& texts) {
    IDatabaseConnection* connection = session.Save().connection;
    if (connection == nullptr) return ObjectScriptOutcome::Done;
    // Only the main text's failure counts: the schema may exist already, and a column
    // statement fails harmlessly when the key's table was not created.
    if (!texts.schema.empty()) connection->Execute(texts.schema);
    if (!texts.columns.empty()) connection->Execute(texts.columns);
    if (connection->Execute(texts.main)) return ObjectScriptOutcome::Done;
    session.Log().Log(objectName, connection->ErrorDescription());
    return ObjectScriptOutcome::Failed;
}

}  // namespace

ObjectScriptTexts BuildObjectScript(CVantorSQLParser& session, std::u16string_view objectName, ObjectKind kind,
                                    std::u16string_view tableName) {
    const bool sql2000 = session.IsSql2000();
    ObjectScriptTexts texts;
    switch (kind) {
        case ObjectKind::Other:
            texts.main = SourceTextOf(session, session.LookupObjectId(objectName));
            break;
        case ObjectKind::PrimaryKey:
        case ObjectKind::UniqueKey: {
            KeyScriptText key = KeyScript(session, objectName, tableName, kind);
            texts.main = std::move(key.constraint);
            texts.columns = std::move(key.columns);
            break;
        }
        case ObjectKind::CheckConstraint:
            texts.main = CheckScript(objectName, SourceTextOf(session, ObjectIdOf(session, objectName, tableName)),
                                     tableName, sql2000);
            break;
        case ObjectKind::TableDefault: {
            const std::optional<std::uint32_t> id = ObjectIdOf(session, objectName, tableName);
            texts.main = DefaultScript(session, objectName, id.value_or(0), SourceTextOf(session, id), tableName);
            break;
        }
        case ObjectKind::ForeignKey: {
            ForeignKeyScriptText key = ForeignKeyScript(session, objectName, tableName);
            if (!key.complete) texts.problem = key.text;
            // No public description of the 2000 catalog's marks for these options was found.
            if (key.complete && sql2000) texts.note = kForeignKeyOptions2000;
            texts.main = std::move(key.text);
            break;
        }
        case ObjectKind::Index: {
            IndexScriptText index = IndexScript(session, objectName, tableName);
            if (!index.complete) texts.problem = index.text;
            texts.main = std::move(index.text);
            return texts;
        }
        case ObjectKind::UserType:
            if (const std::optional<UserTypeRow> type = FindUserType(session, objectName)) {
                texts.schema = SchemaTextFor(type->schema, sql2000);
                texts.main = UserTypeStatement(*type, sql2000);
            }
            return texts;
        case ObjectKind::Table:
            return texts;
    }
    texts.schema = SchemaTextFor(SplitQualifiedName(objectName).owner, sql2000);
    return texts;
}

ObjectScriptOutcome ExportObjectScript(CVantorSQLParser& session, std::u16string_view objectName, ObjectKind kind,
                                       std::u16string_view tableName, IScriptPaneSink* pane, bool exportFlag) {
    if (kind == ObjectKind::Table) return ObjectScriptOutcome::Failed;
    const ObjectScriptTexts texts = BuildObjectScript(session, objectName, kind, tableName);
    if (!exportFlag) {
        if (pane != nullptr) pane->ShowScript(texts.main);
        return ObjectScriptOutcome::Done;
    }
    if (!texts.note.empty()) session.Log().Log(objectName, texts.note);
    // What could not be scripted is logged and written as a comment into Object.sql;
    // a server is sent nothing for it.
    if (!texts.problem.empty()) {
        std::u16string_view line = texts.problem;
        while (line.ends_with(u'\n') || line.ends_with(u'\r')) line.remove_suffix(1);
        session.Log().Log(objectName, line);
        if (!session.Save().batchFileMode) return ObjectScriptOutcome::Failed;
    }
    return SaveObjectScriptTexts(session, objectName, texts);
}

ObjectScriptOutcome SaveObjectScriptTexts(CVantorSQLParser& session, std::u16string_view objectName,
                                          const ObjectScriptTexts& texts) {
    return session.Save().batchFileMode ? WriteBatchFile(session, objectName, texts)
                                        : Execute(session, objectName, texts);
}

}  // namespace pendrel
