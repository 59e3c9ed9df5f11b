#include "export/schema_script.h"

#include "export/sql_quoting.h"

namespace pendrel {

SchemaText SchemaScript(std::u16string_view owner, bool sql2000) {
    if (owner == u"dbo" || owner == u"guest" || owner == u"sys" || owner == u"INFORMATION_SCHEMA") return {};
    if (sql2000) return {u"", true};
    // The schema name goes into a string literal twice: once compared, once inside
    // the EXEC text, where it is also a bracketed name.
    const std::u16string createSchema = u"CREATE SCHEMA " + QuoteIdentifier(owner) + u" AUTHORIZATION [dbo]";
    return {u"IF NOT EXISTS(SELECT [name] FROM sys.schemas WHERE [name] = " + QuoteLiteral(owner) + u") EXEC(" +
                QuoteLiteral(createSchema) + u")\r\n",
            false};
}

QualifiedParts SplitQualifiedName(std::u16string_view qualified) {
    const auto dot = qualified.find(u'.');
    if (dot == std::u16string_view::npos) return {u"", std::u16string(qualified)};
    return {std::u16string(qualified.substr(0, dot)), std::u16string(qualified.substr(dot + 1))};
}

}  // namespace pendrel
