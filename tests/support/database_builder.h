#pragma once
// Writes a whole small database: boot page, catalog of one layout, user tables with
// their data and text pages, keys, types and objects with source texts.
//
// Definitions are collected first; build() lays out the table pages, derives every
// catalog row and writes the catalog chains. Raw catalog rows (catalog()) and raw pages
// (mdf()) may be added before build() to craft unusual files, and everything can be
// edited afterwards through mdf().

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/catalog_emitter.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/database_objects.h"
#include "tests/support/lob_store.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/user_table.h"

namespace pendrel::testsupport {

// The ids of the ordinal-th table's storage (0-based, in the order the tables were
// added): header object and index ids of its data and text pages, rowset and
// allocation unit ids. Pages and row count are left empty.
TablePlacement tablePlacementIds(CatalogLayout layout, const TableDef& table, std::size_t ordinal);
// Options of the store of that table's values kept on text pages.
LobStore::Options tableLobOptions(const TablePlacement& placement, std::size_t ordinal);

class DatabaseBuilder {
public:
    struct Options {
        CatalogLayout layout = CatalogLayout::Sql2008;
        std::int16_t bootVersion = 661;
        // Built-in schemas or users, built-in types and the system tables as objects.
        bool standardRows = true;
        // Torn-page protection on every page build() writes.
        bool tornPageProtection = false;
        std::size_t catalogRecordsPerPage = std::numeric_limits<std::size_t>::max();
        std::size_t tableRecordsPerPage = std::numeric_limits<std::size_t>::max();
    };

    // Header index id of the 2005-and-later user-table pages (allocation unit ids 72057594...).
    static constexpr std::uint16_t kUserIndexId = 256;
    // Index id of the 2000 layout's text pages.
    static constexpr std::uint16_t kTextIndexId2000 = 255;

    DatabaseBuilder();
    explicit DatabaseBuilder(Options options);
    DatabaseBuilder(const DatabaseBuilder&) = delete;
    DatabaseBuilder& operator=(const DatabaseBuilder&) = delete;
    ~DatabaseBuilder();

    // Schema (2005 and later) or user (2000) with this id.
    void addSchema(std::int32_t id, const std::string& name);
    void addUserType(const UserTypeDef& type);
    void addTable(TableDef table);
    // A table whose pages were written elsewhere (streamed to disk, see TableStream):
    // build() writes its catalog rows from the given placement and places no pages.
    // Its ids must be those of tablePlacementIds() for the table's position among the
    // builder's tables.
    void addPlacedTable(TableDef table, TablePlacement placement);
    // One value per column, in column order; a row with values for only the first
    // columns was written before the later ones were added (see encodeUserRecord).
    void addRow(std::int32_t tableId, UserRow row);
    void addModule(const ModuleDef& module);
    void addKey(KeyDef key);
    // Both tables must have been added; the column lists must be of equal length.
    void addForeignKey(const ForeignKeyDef& key);
    // The table must have been added; index ids follow those of its keys.
    void addIndex(IndexDef index);
    // A default object bound to a column: the column's default id is set to it.
    void addDefault(const ModuleDef& def, std::int32_t columnId);
    // A check constraint; with a column id the column's check id is set to it.
    void addCheck(const ModuleDef& check, std::int32_t columnId = 0);
    // A dependency row of the catalog: object `referencing` was bound to object
    // `referenced` (2000: SysDepends; later: SysMultiObjRefs, class 0).
    void addDependency(std::int32_t referencing, std::int32_t referenced);
    // A by-name reference of the 2008-and-later catalog (SysSoftObjRefs); schema may be empty.
    void addNamedDependency(std::int32_t referencing, const std::string& schema, const std::string& name);

    CatalogWriter& catalog() { return catalog_; }
    MdfBuilder& mdf() { return mdf_; }
    const TableDef& table(std::int32_t tableId) const;

    // Lays out everything; call once. Returns the file for further editing or writing.
    MdfBuilder& build();
    bool built() const { return built_; }
    // After build(): where a table's pages went and the pages of each catalog chain.
    const TablePlacement& placement(std::int32_t tableId) const;
    const CatalogPages& catalogPages() const { return catalogPages_; }

private:
    struct TableEntry {
        TableDef def;
        std::vector<UserRow> rows;
        TablePlacement placement;
        bool placed = false;  // pages written elsewhere
    };

    TableEntry& entry(std::int32_t tableId);
    const TableEntry& entry(std::int32_t tableId) const;
    void placeTable(TableEntry& table, std::size_t ordinal);
    void requireNotBuilt() const;

    Options options_;
    MdfBuilder mdf_;
    CatalogWriter catalog_;
    LobStore catalogLobs_;
    std::unique_ptr<CatalogEmitter> emitter_;
    std::vector<TableEntry> tables_;
    std::vector<KeyDef> keys_;
    std::vector<IndexDef> indexes_;
    CatalogPages catalogPages_;
    bool built_ = false;
};

}  // namespace pendrel::testsupport
