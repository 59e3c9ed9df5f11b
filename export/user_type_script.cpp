#include "export/user_type_script.h"

#include "engine/recovery_session.h"
#include "export/schema_script.h"
#include "export/sql_quoting.h"
#include "export/type_names.h"

namespace pendrel {
namespace {

// Type ids below this are the server's own types.
constexpr std::int32_t kFirstUserTypeId = 257;

UserTypeRow ReadRow(const CSysTableReader& types, std::size_t row, bool sql2000, const CatalogResults& results) {
    UserTypeRow type;
    type.name = types.GetText(row, u"name", true);
    type.schema = results.OwnerName(sql2000 ? types.GetUInt16(row, u"uid")
                                            : static_cast<std::uint32_t>(types.GetInt32(row, u"schid")));
    type.baseTypeId = types.GetByte(row, u"xtype");
    type.length = static_cast<std::int16_t>(types.GetUInt16(row, u"length"));
    type.precision = types.GetByte(row, sql2000 ? u"xprec" : u"prec");
    type.scale = types.GetByte(row, sql2000 ? u"xscale" : u"scale");
    return type;
}

}  // namespace

std::optional<UserTypeRow> FindUserType(CVantorSQLParser& session, std::u16string_view name) {
    const bool sql2000 = session.IsSql2000();
    const CSysTableReader* types = session.Catalog().ByName(sql2000 ? u"SysTypes" : u"SysScalarTypes");
    if (types == nullptr) return std::nullopt;
    const QualifiedParts qualified = SplitQualifiedName(name);
    std::optional<UserTypeRow> inSchema;
    for (std::size_t row = 0; row < types->RowCount(); ++row) {
        if (session.ShouldStop()) return std::nullopt;
        const std::int32_t id = sql2000 ? types->GetUInt16(row, u"xusertype") : types->GetInt32(row, u"id");
        if (id < kFirstUserTypeId) continue;
        const std::u16string rowName = types->GetText(row, u"name", true);
        if (rowName == name) return ReadRow(*types, row, sql2000, session.Results());
        if (!inSchema && !qualified.owner.empty() && rowName == qualified.name) {
            UserTypeRow type = ReadRow(*types, row, sql2000, session.Results());
            if (type.schema == qualified.owner) inSchema = std::move(type);
        }
    }
    return inSchema;
}

std::u16string UserTypeScript(CVantorSQLParser& session, std::u16string_view name) {
    const std::optional<UserTypeRow> type = FindUserType(session, name);
    return type ? UserTypeStatement(*type, session.IsSql2000()) : std::u16string();
}

std::u16string UserTypeStatement(const UserTypeRow& type, bool sql2000) {
    const std::u16string base = PlainTypeName(type.baseTypeId, type.length, type.precision, type.scale);
    if (sql2000) return u"EXEC sp_addtype " + QuoteIdentifier(type.name) + u", " + QuoteLiteral(base);
    return u"CREATE TYPE " + QuoteIdentifier(type.schema) + u"." + QuoteIdentifier(type.name) + u" FROM " + base;
}

}  // namespace pendrel
