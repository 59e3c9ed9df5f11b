#include "tests/support/catalog_row.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/support/record_builder.h"

namespace pendrel::testsupport {

namespace {

// The 2005 catalog: the first fourteen tables of the later one and SysMultiObjRefs, with SysRowSets rows
// ending before cmprlevel (2008 added it), as 2005 writes them.
std::span<const CatalogTableDecl> catalog2005Tables() {
    static const std::vector<CatalogTableDecl> tables = [] {
        const auto later = catalog2008Tables().first(14);
        std::vector<CatalogTableDecl> out(later.begin(), later.end());
        for (const CatalogTableDecl& table : catalog2008Tables()) {
            if (table.name == "SysMultiObjRefs") out.push_back(table);
        }
        for (CatalogTableDecl& table : out) {
            if (table.name == "SysRowSets" && !table.columns.empty() && table.columns.back().name == "cmprlevel") {
                table.columns = table.columns.first(table.columns.size() - 1);
            }
        }
        return out;
    }();
    return tables;
}

}  // namespace

std::span<const CatalogTableDecl> catalogTables(CatalogLayout layout) {
    switch (layout) {
        case CatalogLayout::Sql2000: return catalog2000Tables();
        case CatalogLayout::Sql2005: return catalog2005Tables();
        case CatalogLayout::Sql2008: return catalog2008Tables();
    }
    throw std::invalid_argument("unknown catalog layout");
}

const CatalogTableDecl& catalogTable(CatalogLayout layout, std::string_view name) {
    for (const CatalogTableDecl& table : catalogTables(layout)) {
        if (table.name == name) return table;
    }
    throw std::invalid_argument("no catalog table " + std::string(name) + " in this layout");
}

std::uint16_t catalogPageIndexId(CatalogLayout layout) { return layout == CatalogLayout::Sql2000 ? 0 : 1; }

namespace {

[[noreturn]] void unsuitable(const CatalogColumnDecl& column, const char* why) {
    throw std::invalid_argument("column " + std::string(column.name) + ": " + why);
}

Bytes fixedBytes(const CatalogColumnDecl& column, const CatalogValue& value) {
    Bytes out(column.length, 0);
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        Bytes full;
        appendLE<std::int64_t>(full, *n);
        std::copy_n(full.begin(), std::min<std::size_t>(column.length, full.size()), out.begin());
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        if (s->size() > column.length) unsuitable(column, "text longer than the column");
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(' '));
        std::copy(s->begin(), s->end(), out.begin());
    } else if (const auto* w = std::get_if<std::u16string>(&value)) {
        const Bytes b = utf16le(*w);
        if (b.size() > column.length) unsuitable(column, "text longer than the column");
        std::copy(b.begin(), b.end(), out.begin());
    } else if (const auto* blob = std::get_if<Blob>(&value)) {
        if (blob->complex) unsuitable(column, "a fixed column cannot be complex");
        if (blob->bytes.size() > column.length) unsuitable(column, "bytes longer than the column");
        std::copy(blob->bytes.begin(), blob->bytes.end(), out.begin());
    }
    return out;
}

Blob variableBytes(const CatalogColumnDecl& column, const CatalogValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return {rawBytes(*s), false};
    if (const auto* w = std::get_if<std::u16string>(&value)) return {utf16le(*w), false};
    if (const auto* blob = std::get_if<Blob>(&value)) return *blob;
    unsuitable(column, "a variable column takes text or bytes");
}

}  // namespace

Bytes encodeCatalogRecord(const CatalogTableDecl& table, const CatalogRow& row) {
    for (const auto& entry : row) {
        const std::string& name = entry.first;  // clang 14 lambdas cannot capture a structured binding
        const bool declared = std::any_of(table.columns.begin(), table.columns.end(),
                                          [&](const CatalogColumnDecl& c) { return c.name == name; });
        if (!declared) throw std::invalid_argument(std::string(table.name) + " declares no column " + name);
    }

    std::size_t fixedEnd = 4;
    std::size_t variableCount = 0;
    for (const CatalogColumnDecl& c : table.columns) {
        if (c.place >= 4) fixedEnd = std::max<std::size_t>(fixedEnd, static_cast<std::size_t>(c.place) + c.length);
        if (c.place < 0) variableCount = std::max<std::size_t>(variableCount, static_cast<std::size_t>(-c.place));
    }

    RecordBuilder record(static_cast<std::uint16_t>(table.columns.size()));
    record.fixed(Bytes(fixedEnd - 4, 0));
    std::vector<std::optional<Blob>> variables(variableCount);

    for (std::size_t k = 0; k < table.columns.size(); ++k) {
        const CatalogColumnDecl& column = table.columns[k];
        const auto it = row.find(column.name);
        const bool given = it != row.end();
        const bool isNull = !given || std::holds_alternative<SqlNull>(it->second);
        if (column.place >= 4) {
            if (given && std::holds_alternative<SqlNull>(it->second)) record.setNull(k);
            if (!isNull) record.fixedAt(static_cast<std::size_t>(column.place), fixedBytes(column, it->second));
        } else if (column.place < 0) {
            if (isNull) {
                record.setNull(k);
            } else {
                variables[static_cast<std::size_t>(-column.place) - 1] = variableBytes(column, it->second);
            }
        }
    }

    std::size_t stored = variables.size();
    while (stored > 0 && !variables[stored - 1]) --stored;
    for (std::size_t n = 0; n < stored; ++n) {
        if (variables[n]) {
            record.addVariable(variables[n]->bytes, variables[n]->complex);
        } else {
            record.addVariable({});
        }
    }
    return record.build();
}

}  // namespace pendrel::testsupport
