#pragma once
// The script of any object that is not a table: shown in the script pane, written
// to Object.sql (batch-file mode) or executed through the connection (SQL Server
// mode).

#include <string>
#include <string_view>

#include "engine/display_sinks.h"

namespace pendrel {

class CVantorSQLParser;

// Separator lines after each schema or column text, and after each main text, in Object.sql.
inline constexpr std::u16string_view kBatchEnd = u"\r\nGO\r\n";
inline constexpr std::u16string_view kObjectEnd = u"\r\n--'\r\nGO\r\n";

struct ObjectScriptTexts {
    std::u16string schema;   // creates the object's schema when it is not a standard one
    std::u16string columns;  // primary key: the NOT NULL statements of its columns
    std::u16string main;     // the object's source text or statement
    std::u16string problem;  // what the catalog lacked for a full script; empty when nothing
    std::u16string note;     // what the script may leave out, logged by a save; empty when nothing
};

// The texts of one object. objectName is "owner.name" as the tree shows it (a user
// type by its name, or "schema.name"); tableName is the owning table ("owner.table")
// for keys, checks, defaults and indexes.
//   Other            the stored source text
//   PrimaryKey       KeyScript, with its NOT NULL column statements
//   UniqueKey        KeyScript
//   CheckConstraint  CheckScript over the constraint's source text
//   TableDefault     DefaultScript over the default's source text
//   ForeignKey       ForeignKeyScript (a comment when the catalog lacks a part)
//   Index            IndexScript (a comment when it is not scripted)
//   UserType         UserTypeScript; the schema text is that of the type's own schema
//   Table            nothing (tables have their own export)
ObjectScriptTexts BuildObjectScript(CVantorSQLParser& session, std::u16string_view objectName, ObjectKind kind,
                                    std::u16string_view tableName);

enum class ObjectScriptOutcome {
    Done,          // shown, written, executed, or nothing to send without a connection
    Failed,        // a table, Object.sql could not be written, or the main text was rejected
};

// Without exportFlag: puts the main text into the pane (the schema and column texts are
// not shown). With it, in batch-file mode: appends to Object.sql in the saving folder
// the schema text and the column text, each when not empty and followed by CR LF "GO"
// CR LF, then the main text followed by CR LF "--'" CR LF "GO" CR LF; a full disk
// stops the writing and logs the object with the write failure. In SQL Server mode:
// executes the schema text and the column text (when not empty; failures ignored) and
// the main text, whose failure is logged with the connection's description.
// The save of texts built elsewhere, as ExportObjectScript saves an object's texts:
// appended to Object.sql in batch-file mode, executed in SQL Server mode.
ObjectScriptOutcome SaveObjectScriptTexts(CVantorSQLParser& session, std::u16string_view objectName,
                                          const ObjectScriptTexts& texts);

ObjectScriptOutcome ExportObjectScript(CVantorSQLParser& session, std::u16string_view objectName, ObjectKind kind,
                                       std::u16string_view tableName, IScriptPaneSink* pane, bool exportFlag);

}  // namespace pendrel
