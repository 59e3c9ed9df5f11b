#pragma once
// One table described by its column layout, with the rows decoded for it, kept
// either in memory (Standard scan) or in a row file (Advanced scan). Values are
// handed out by column name. The layout can be saved to and loaded from a
// column layout file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/item.h"
#include "engine/row_file.h"

namespace pendrel {

// Whether a column's value is computed from a formula, and whether its value is
// then also stored in the record.
enum class ComputedKind : std::uint8_t { None = 0, Computed = 1, Persisted = 2 };

// A sparse column keeps its value in the record's sparse vector, not at a place of its
// own; a column set is the XML view of a table's sparse columns and stores nothing.
enum class SparseKind : std::uint8_t { None = 0, Sparse = 1, ColumnSet = 2 };

// One declared column (one entry of the column block).
struct ColumnDef {
    std::uint32_t typeId = 0;     // SQL Server type id
    std::uint32_t length = 0;     // declared maximum length in bytes
    std::u16string name;          // key of the by-name accessors
    std::uint32_t columnId = 0;   // key into the position map
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    std::int32_t keep = 1;        // 0: yield "<NULL>" (placeholder) without reading the record
    std::uint32_t collationId = 0;  // collation of char, varchar and text columns; 0 for none
    ComputedKind computed = ComputedKind::None;
    SparseKind sparse = SparseKind::None;
    // A column of a common-language-runtime type from a user assembly (type id 240): the
    // type's schema and name as the scalar-type catalog keeps them; empty for every
    // other type.
    std::u16string typeSchema{};
    std::u16string typeName{};

    friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

// One stored column (one entry of the physical block).
struct PhysicalColumn {
    std::int16_t offset = 0;  // >= 4 fixed offset; -n variable column n; 0 placed by position
    std::uint8_t bitPosition = 0;
    std::uint32_t physicalColumnId = 0;
    // The column's bit in the null bitmap, counted from 1 as the catalog stores it; 0 when
    // the catalog gave none (a layout file written before the null bit was kept).
    std::uint16_t nullBit = 0;
    // 2012 and later: the value, as the catalog keeps it (a sql_variant), that rows
    // written before the column was added NOT NULL with a default read for it; nothing
    // when the catalog keeps none.
    std::optional<std::vector<std::uint8_t>> earlierRowsValue = std::nullopt;

    friend bool operator==(const PhysicalColumn&, const PhysicalColumn&) = default;
};

// Identity seed and increment of one column as signed decimal text ("1", "-10",
// "100000000000000000000" for a decimal identity), so that every integer and decimal
// width is carried whole. Both are empty for a column without identity.
struct IdentityPair {
    std::string seed;
    std::string increment;

    bool present() const { return !seed.empty() && !increment.empty(); }
    friend bool operator==(const IdentityPair&, const IdentityPair&) = default;
};

// One allocation unit of a table's data (heap or clustered index), of any partition.
struct AllocationUnit {
    std::uint64_t id = 0;
    std::uint8_t type = 0;  // 1 in-row data, 2 large values, 3 row-overflow data

    bool holdsRows() const { return type == 1; }
    friend bool operator==(const AllocationUnit&, const AllocationUnit&) = default;
};

enum class StorageMode : std::int32_t { Memory = 0, File = 1 };

// How a table's rows are compressed, as the catalog keeps it for the table's rowsets.
enum class DataCompression : std::uint8_t { None = 0, Row = 1, Page = 2 };

// The bytes of one column value: a view into an in-memory row (valid until the
// reader's rows change), or an owned copy read back from the row file.
class ColumnValue {
public:
    static ColumnValue View(std::span<const std::uint8_t> bytes) { return ColumnValue(bytes); }
    static ColumnValue Own(std::vector<std::uint8_t> bytes) { return ColumnValue(std::move(bytes)); }

    std::span<const std::uint8_t> bytes() const {
        if (const auto* owned = std::get_if<std::vector<std::uint8_t>>(&store_)) return *owned;
        return std::get<std::span<const std::uint8_t>>(store_);
    }
    std::size_t size() const { return bytes().size(); }

private:
    explicit ColumnValue(std::span<const std::uint8_t> view) : store_(view) {}
    explicit ColumnValue(std::vector<std::uint8_t> owned) : store_(std::move(owned)) {}
    std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> store_;
};

class CSysTableReader {
public:
    CSysTableReader() = default;

    // ---- Column layout ----
    // Sets the table name, appends the columns to the column block and every given
    // position-map entry to the position map (which may hold more entries than columns).
    void DeclareColumns(std::u16string_view tableName, std::span<const ColumnDef> columns,
                        std::span<const std::int16_t> positionMap);
    void SetPhysicalColumns(std::vector<PhysicalColumn> columns) { physical_ = std::move(columns); }
    void SetIdentityPairs(std::vector<IdentityPair> pairs) { identity_ = std::move(pairs); }
    void SetAllocationUnitId(std::uint64_t id) { allocationUnitId_ = id; }
    // Every allocation unit of the table's partitions.
    void SetAllocationUnits(std::vector<AllocationUnit> units) { units_ = std::move(units); }
    void SetDataCompression(DataCompression compression) { compression_ = compression; }
    DataCompression Compression() const { return compression_; }

    const std::u16string& Name() const { return name_; }
    const std::vector<ColumnDef>& Columns() const { return columns_; }
    const std::vector<std::int16_t>& PositionMap() const { return positionMap_; }
    const std::vector<PhysicalColumn>& PhysicalColumns() const { return physical_; }
    const std::vector<IdentityPair>& IdentityPairs() const { return identity_; }
    std::uint64_t AllocationUnitId() const { return allocationUnitId_; }
    const std::vector<AllocationUnit>& AllocationUnits() const { return units_; }
    // Whether a data page with this allocation unit id holds rows of the table: one of its
    // in-row units, or the single unit of a layout that lists none.
    bool HoldsRowsOfUnit(std::uint64_t unitId) const;

    // Index of the first column with exactly this name (case-sensitive).
    std::optional<std::size_t> FindColumn(std::u16string_view name) const;

    // ---- Column layout file ----
    // Writes the 13 blocks, the allocation unit id and the later blocks; on a write failure the failure
    // text goes to errorText and the result is false.
    bool SaveColumnLayout(const std::filesystem::path& path, std::string& errorText) const;
    // Reads a layout written by SaveColumnLayout into this (freshly constructed) reader.
    // False only when the file cannot be opened; a truncated or damaged file yields
    // whatever whole entries it holds.
    bool LoadColumnLayout(const std::filesystem::path& path);

    // ---- Page list of the chain walks ----
    bool HasVisitedPage(std::uint32_t page) const { return visited_.contains(page); }
    // Appends the page unless already present; false when it was present.
    bool AddVisitedPage(std::uint32_t page);
    const std::vector<std::uint32_t>& PageList() const { return pageList_; }

    // ---- Rows ----
    StorageMode Storage() const { return storageMode_; }
    // Standard mode: keeps the row in memory.
    void AppendRow(ROWS row);
    // Advanced mode: marks the reader file-backed and writes the row as one field
    // record per value to the row file, which stays open for the next row (opened for
    // appending when the path is new). The path also becomes the row file path read by
    // the accessors. False (row lost) when the file cannot be opened.
    bool AppendRowToFile(const std::filesystem::path& rowFile, const ROWS& row);

    void SetRowFilePath(std::filesystem::path path) { rowFilePath_ = std::move(path); }
    const std::filesystem::path& RowFilePath() const { return rowFilePath_; }
    const CRowFile& RowFile() const { return rowFile_; }

    // Rows held in the current store, in decoding order.
    std::size_t RowCount() const;
    const std::vector<ROWS>& MemoryRows() const { return rows_; }

    // ---- Values of row `row` (0-based) by column name, in either store ----
    // In file mode the row file is opened once and kept open; a row is read in one
    // piece and kept until a value of another row is asked for.
    std::optional<ColumnValue> GetColumnValue(std::size_t row, std::u16string_view name) const;
    // First 4, 8, 2 or 1 bytes as little-endian integer; 0 when missing or shorter.
    std::int32_t GetInt32(std::size_t row, std::u16string_view name) const;
    std::int64_t GetInt64(std::size_t row, std::u16string_view name) const;
    std::uint16_t GetUInt16(std::size_t row, std::u16string_view name) const;
    std::uint8_t GetByte(std::size_t row, std::u16string_view name) const;
    // wide: UTF-16 up to the first zero character; otherwise 8-bit text in the ANSI
    // code page (Windows-1252) up to the first zero byte. Empty when missing.
    std::u16string GetText(std::size_t row, std::u16string_view name, bool wide) const;

private:
    std::optional<ColumnValue> ReadFromRowFile(const RowIndexEntry& entry, std::size_t field) const;

    std::filesystem::path rowFilePath_;
    StorageMode storageMode_ = StorageMode::Memory;
    std::vector<std::uint32_t> pageList_;       // visiting order
    std::unordered_set<std::uint32_t> visited_;  // same pages, for lookup
    std::vector<ColumnDef> columns_;
    std::vector<std::int16_t> positionMap_;
    std::vector<ROWS> rows_;
    std::u16string name_;
    std::uint64_t allocationUnitId_ = 0;
    std::vector<PhysicalColumn> physical_;
    std::vector<IdentityPair> identity_;
    std::vector<AllocationUnit> units_;
    DataCompression compression_ = DataCompression::None;
    CRowFile rowFile_;
    // File mode: the row file opened for reading (rowFilePath_ when it was opened) and
    // the last row read; reading leaves the values unchanged, hence mutable.
    mutable CRowFile readFile_;
    mutable std::filesystem::path readPath_;
};

}  // namespace pendrel
