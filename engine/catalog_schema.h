#pragma once
// Declared layouts of the system tables read from the catalog of each layout
// generation. Shared by the schema sets of the recovery session and by the
// test-support writer, so that both agree on where every catalog value lives.

#include <cstdint>
#include <span>
#include <string_view>

namespace pendrel {

struct CatalogColumnDecl {
    std::string_view name;
    std::uint16_t typeId;   // SQL Server type id
    std::uint16_t length;   // declared length in bytes
    std::int16_t place;     // >= 4: fixed offset in the record; -n: variable column n
    bool keep;              // false: the reader yields "<NULL>" without reading the record
};

struct CatalogTableDecl {
    std::string_view name;           // reader name, e.g. "SysObjects"
    std::uint32_t headerObjectId;    // object-id field of the table's data pages
    std::span<const CatalogColumnDecl> columns;
};

// The nine tables of the 2000 catalog, slots 1..9 in order.
std::span<const CatalogTableDecl> catalog2000Tables();
// The fourteen tables that every later catalog reads first, then SysRSCols and
// SysSeObjValues (2008 and later), SysMultiObjRefs (2005 and later) and
// SysSoftObjRefs (2008 and later).
std::span<const CatalogTableDecl> catalog2008Tables();

// Number of position-map entries every catalog reader is declared with.
inline constexpr int kCatalogPositionMapEntries = 49;

}  // namespace pendrel
