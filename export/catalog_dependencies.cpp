#include "export/catalog_dependencies.h"

#include <algorithm>

#include "engine/catalog_sets.h"
#include "engine/item.h"

namespace pendrel {
namespace {

// SysMultiObjRefs classes of object dependencies.
constexpr std::uint8_t kNotSchemaBound = 0;
constexpr std::uint8_t kSchemaBound = 1;
// SysSoftObjRefs class of an object (or column) at either end.
constexpr std::uint8_t kObjectClass = 1;

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return text;
}

void Add(std::map<std::uint32_t, std::vector<CatalogReference>>& out, std::uint32_t from, CatalogReference to) {
    if (from == 0 || (to.id == 0 && to.name.name.empty()) || to.id == from) return;
    std::vector<CatalogReference>& refs = out[from];
    if (std::find(refs.begin(), refs.end(), to) == refs.end()) refs.push_back(std::move(to));
}

// A name column's text; empty for a NULL, which catalog values spell as the NULL marker.
std::u16string NameText(const CSysTableReader& rows, std::size_t row, std::u16string_view column) {
    std::u16string text = rows.GetText(row, column, true);
    return text == kNullMarker ? std::u16string() : text;
}

std::uint32_t Id(const CSysTableReader& rows, std::size_t row, std::u16string_view column) {
    return static_cast<std::uint32_t>(rows.GetInt32(row, column));
}

}  // namespace

std::map<std::uint32_t, std::vector<CatalogReference>> CatalogDependencies(const CVantorSysTables& catalog,
                                                                           bool sql2000) {
    std::map<std::uint32_t, std::vector<CatalogReference>> out;
    if (sql2000) {
        if (const CSysTableReader* rows = catalog.ByName(u"SysDepends")) {
            for (std::size_t row = 0; row < rows->RowCount(); ++row) {
                Add(out, Id(*rows, row, u"id"), {Id(*rows, row, u"depid"), {}});
            }
        }
        return out;
    }
    if (const CSysTableReader* rows = catalog.ByName(u"SysMultiObjRefs")) {
        for (std::size_t row = 0; row < rows->RowCount(); ++row) {
            const std::uint8_t kind = rows->GetByte(row, u"class");
            if (kind != kNotSchemaBound && kind != kSchemaBound) continue;
            Add(out, Id(*rows, row, u"depid"), {Id(*rows, row, u"indepid"), {}});
        }
    }
    if (const CSysTableReader* rows = catalog.ByName(u"SysSoftObjRefs")) {
        for (std::size_t row = 0; row < rows->RowCount(); ++row) {
            if (rows->GetByte(row, u"depclass") != kObjectClass || rows->GetByte(row, u"indepclass") != kObjectClass) {
                continue;
            }
            if (!NameText(*rows, row, u"indepdb").empty() || !NameText(*rows, row, u"indepserver").empty()) {
                continue;
            }
            Add(out, Id(*rows, row, u"depid"),
                {0, {Lower(NameText(*rows, row, u"indepschema")), Lower(NameText(*rows, row, u"indepname"))}});
        }
    }
    return out;
}

}  // namespace pendrel
