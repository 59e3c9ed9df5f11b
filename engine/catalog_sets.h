#pragma once
// The schema sets of the catalog: one declared reader per system table that the
// scan reads, in slot order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/catalog_schema.h"
#include "engine/sys_table_reader.h"

namespace pendrel {

class CVantorSysTables {
public:
    virtual ~CVantorSysTables() = default;
    CVantorSysTables(const CVantorSysTables&) = delete;
    CVantorSysTables& operator=(const CVantorSysTables&) = delete;

    std::size_t SlotCount() const { return slots_.size(); }
    // Reader of catalog slot `slot` (1-based); nullptr outside 1..SlotCount().
    CSysTableReader* Slot(std::size_t slot);
    const CSysTableReader* Slot(std::size_t slot) const;
    // Header object id of the table's data pages; 0 outside 1..SlotCount().
    std::uint32_t HeaderObjectId(std::size_t slot) const;
    // First reader with this name; nullptr when none.
    CSysTableReader* ByName(std::u16string_view name);
    const CSysTableReader* ByName(std::u16string_view name) const;
    // 1-based slot of the table whose data pages carry this header object id; 0 when none.
    std::size_t SlotOfObjectId(std::uint32_t headerObjectId) const;

protected:
    CVantorSysTables() = default;
    // Declares one table into a new slot.
    void AddTable(const CatalogTableDecl& table);

private:
    struct CatalogSlot {
        CSysTableReader reader;
        std::uint32_t headerObjectId = 0;
    };
    std::vector<CatalogSlot> slots_;
};

// SQL Server 2000: nine tables, SysObjects .. SysReferences, then SysDepends.
class CVantorSysTables2000 : public CVantorSysTables {
public:
    CVantorSysTables2000();
};

// SQL Server 2005: fourteen tables, SysSchObjs .. SysClsObjs, then SysMultiObjRefs (slot 15).
class CVantorSysTables2005 : public CVantorSysTables {
public:
    CVantorSysTables2005();
};

// SQL Server 2008 and later: the 2005 tables plus SysRSCols as slot 16,
// SysSeObjValues (2012 on; empty in older files) as slot 17 and SysSoftObjRefs as slot 18.
class CVantorSysTables2008 : public CVantorSysTables2005 {
public:
    CVantorSysTables2008();
};

// Builds a reader declared with a catalog table's columns: column ids and physical
// ids 1..n, position map 1..49, precision, scale and bit position 0.
CSysTableReader MakeCatalogReader(const CatalogTableDecl& table);

}  // namespace pendrel
