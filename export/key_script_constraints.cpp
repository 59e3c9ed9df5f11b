// Check constraints and table defaults, and the names all ALTER TABLE scripts share.
#include "engine/recovery_session.h"
#include "export/key_script.h"
#include "export/key_script_columns.h"
#include "export/schema_script.h"
#include "export/sql_quoting.h"

namespace pendrel {

std::u16string ScriptTableName(std::u16string_view tableName, bool sql2000) {
    const QualifiedParts parts = SplitQualifiedName(tableName);
    // The table definition creates a 2000 table of a non-standard owner without its owner.
    if (parts.owner.empty() || SchemaScript(parts.owner, sql2000).dropOwner) return QuoteIdentifier(parts.name);
    return QuoteIdentifier(parts.owner) + u"." + QuoteIdentifier(parts.name);
}

std::u16string CheckScript(std::u16string_view name, std::u16string_view text, std::u16string_view tableName,
                           bool sql2000) {
    return u"ALTER TABLE " + ScriptTableName(tableName, sql2000) + u" WITH NOCHECK ADD CONSTRAINT " +
           QuoteIdentifier(WithoutOwner(name)) + u" CHECK " + std::u16string(text);
}

std::u16string DefaultScript(CVantorSQLParser& session, std::u16string_view name, std::uint32_t defaultId,
                             std::u16string_view text, std::u16string_view tableName) {
    if (defaultId == 0) return {};  // no object: every unbound column would match
    const ColumnCatalog columns(session);
    std::optional<std::size_t> bound;
    for (std::size_t row = 0; row < columns.RowCount(); ++row) {
        if (columns.DefaultId(row) == defaultId) bound = row;
    }
    if (!bound) return {};
    return u"ALTER TABLE " + ScriptTableName(tableName, session.IsSql2000()) + u" WITH NOCHECK ADD CONSTRAINT " +
           QuoteIdentifier(WithoutOwner(name)) + u" default " + std::u16string(text) + u" FOR " +
           QuoteIdentifier(columns.Column(*bound).name);
}

}  // namespace pendrel
