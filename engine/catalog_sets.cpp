/*
 * Turns the declared catalog tables into readers and keeps them in numbered slots. Each
 * constructor feeds declarations through AddTable, which has MakeCatalogReader build the reader
 * and stores it beside its header object id. The order of those calls fixes the slot numbers, and
 * the lookups by slot, name or object id all search that one list.
 */
#include "engine/catalog_sets.h"

namespace pendrel {

CSysTableReader MakeCatalogReader(const CatalogTableDecl& table) {
    std::vector<ColumnDef> columns;
    std::vector<PhysicalColumn> physical;
    columns.reserve(table.columns.size());
    physical.reserve(table.columns.size());
    std::uint32_t id = 0;
    for (const CatalogColumnDecl& decl : table.columns) {
        ++id;
        ColumnDef column;
        column.typeId = decl.typeId;
        column.length = decl.length;
        column.name.assign(decl.name.begin(), decl.name.end());  // catalog names are ASCII
        column.columnId = id;
        column.keep = decl.keep ? 1 : 0;
        columns.push_back(std::move(column));
        // The same running id ties the physical column to its ColumnDef, so both lists must stay
        // in declaration order.
        physical.push_back(PhysicalColumn{decl.place, 0, id});
    }
    std::vector<std::int16_t> positionMap(kCatalogPositionMapEntries);
    // Identity map: entry 0 holds 1 and entry 48 holds 49, however few columns the table declares.
    for (std::size_t i = 0; i < positionMap.size(); ++i) positionMap[i] = static_cast<std::int16_t>(i + 1);

    CSysTableReader reader;
    reader.DeclareColumns(std::u16string(table.name.begin(), table.name.end()), columns, positionMap);
    reader.SetPhysicalColumns(std::move(physical));
    return reader;
}

void CVantorSysTables::AddTable(const CatalogTableDecl& table) {
    // Growing the vector can move the readers, so pointers from Slot or ByName do not outlive a
    // later AddTable.
    slots_.push_back(CatalogSlot{MakeCatalogReader(table), table.headerObjectId});
}

CSysTableReader* CVantorSysTables::Slot(std::size_t slot) {
    // The lower bound is tested first because slot is unsigned and 0 - 1 would wrap.
    return slot >= 1 && slot <= slots_.size() ? &slots_[slot - 1].reader : nullptr;
}

const CSysTableReader* CVantorSysTables::Slot(std::size_t slot) const {
    return slot >= 1 && slot <= slots_.size() ? &slots_[slot - 1].reader : nullptr;
}

std::uint32_t CVantorSysTables::HeaderObjectId(std::size_t slot) const {
    return slot >= 1 && slot <= slots_.size() ? slots_[slot - 1].headerObjectId : 0;
}

CSysTableReader* CVantorSysTables::ByName(std::u16string_view name) {
    for (CatalogSlot& s : slots_) {
        if (s.reader.Name() == name) return &s.reader;
    }
    return nullptr;
}

const CSysTableReader* CVantorSysTables::ByName(std::u16string_view name) const {
    for (const CatalogSlot& s : slots_) {
        if (s.reader.Name() == name) return &s.reader;
    }
    return nullptr;
}

std::size_t CVantorSysTables::SlotOfObjectId(std::uint32_t headerObjectId) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // Adding 1 leaves 0 free to mean no match.
        if (slots_[i].headerObjectId == headerObjectId) return i + 1;
    }
    return 0;
}

CVantorSysTables2000::CVantorSysTables2000() {
    for (const CatalogTableDecl& table : catalog2000Tables()) AddTable(table);
}

namespace {
constexpr std::size_t k2005TableCount = 14;

// Read by 2005 as its slot 15; the later sets keep it there.
constexpr std::string_view kMultiObjRefs = "SysMultiObjRefs";
}

CVantorSysTables2005::CVantorSysTables2005() {
    // first() requires at least fourteen declarations in the shared list.
    for (const CatalogTableDecl& table : catalog2008Tables().first(k2005TableCount)) AddTable(table);
    for (const CatalogTableDecl& table : catalog2008Tables()) {
        if (table.name == kMultiObjRefs) AddTable(table);
    }
}

CVantorSysTables2008::CVantorSysTables2008() {
    // The base constructor has already filled slots 1 to 15, so the three tables left here land in
    // 16, 17 and 18.
    for (const CatalogTableDecl& table : catalog2008Tables().subspan(k2005TableCount)) {
        if (table.name != kMultiObjRefs) AddTable(table);
    }
}

}  // namespace pendrel
