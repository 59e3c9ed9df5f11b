#include "export/computed_columns.h"

#include "engine/ansi_text.h"
#include "engine/le.h"
#include "engine/recovery_session.h"
#include "export/object_source_value.h"

namespace pendrel {
namespace {

// Value rows of this class describe a column of the object.
constexpr std::uint8_t kColumnValueClass = 2;

// SQL Server 2000: the pieces of the table's comment rows numbered with the column
// id, in row order; a row whose status is 0 holds UTF-16LE text, any other 8-bit text.
std::optional<std::u16string> CommentDefinition(const CSysTableReader& comments, std::uint32_t tableId,
                                                std::uint32_t columnId) {
    std::optional<std::u16string> text;
    for (std::size_t row = 0; row < comments.RowCount(); ++row) {
        if (static_cast<std::uint32_t>(comments.GetInt32(row, u"id")) != tableId) continue;
        if (comments.GetUInt16(row, u"number") != columnId) continue;
        const std::optional<ColumnValue> piece = comments.GetColumnValue(row, u"ctext");
        if (!piece) continue;
        if (!text) text.emplace();
        *text += comments.GetUInt16(row, u"status") != 0 ? AnsiToUtf16(piece->bytes()) : utf16leText(piece->bytes());
    }
    return text;
}

// Later layouts: the value of the column's class-2 value row.
std::optional<std::u16string> ValueDefinition(CVantorSQLParser& session, const CSysTableReader& values,
                                              std::uint32_t tableId, std::uint32_t columnId) {
    for (std::size_t row = 0; row < values.RowCount(); ++row) {
        if (values.GetByte(row, u"valclass") != kColumnValueClass) continue;
        if (static_cast<std::uint32_t>(values.GetInt32(row, u"objid")) != tableId) continue;
        if (static_cast<std::uint32_t>(values.GetInt32(row, u"subobjid")) != columnId) continue;
        const std::optional<ITEM> value = CatalogItem(values, row, u"imageval");
        if (!value || value->placeholder != 0 || (value->inFile == 0 && value->isNullMarker())) continue;
        std::u16string text = StoredValueText(session, *value);
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::optional<std::u16string>> ComputedColumnDefinitions(CVantorSQLParser& session,
                                                                    std::uint32_t tableId,
                                                                    const std::vector<ColumnDef>& columns) {
    std::vector<std::optional<std::u16string>> definitions(columns.size());
    const bool sql2000 = session.IsSql2000();
    const CSysTableReader* source = session.Catalog().ByName(sql2000 ? u"SysComments" : u"SysObjValues");
    if (source == nullptr) return definitions;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (columns[k].computed == ComputedKind::None) continue;
        definitions[k] = sql2000 ? CommentDefinition(*source, tableId, columns[k].columnId)
                                 : ValueDefinition(session, *source, tableId, columns[k].columnId);
    }
    return definitions;
}

}  // namespace pendrel
