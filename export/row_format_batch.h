#pragma once
// A table's rows gathered for formatting away from the save's thread: the rows' values,
// then each row's statement group and the problems met on the way. The script files,
// the data-file numbering and the report stay with the save's thread, which writes the
// batches in the order the rows were decoded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "convert/data_conversion.h"
#include "engine/item.h"
#include "engine/sys_table_reader.h"
#include "export/bulk_value.h"
#include "export/data_export_statement.h"

namespace pendrel {

// Why one value of a batch's row was not written exactly.
struct RowFormatProblem {
    std::size_t row;     // index in the batch
    std::size_t column;  // index in the table's columns
    std::u16string text;
};

struct StatementGroupFrame;

// The bulk files a row's large binary values were written to by the worker, and the
// files that could not be written. A full disk abandons the row: its files are removed
// and it has no statement group.
struct RowBulkFiles {
    std::size_t row;                      // index in the batch
    std::vector<std::filesystem::path> written;
    std::vector<BulkFileWrite> failures;  // in column order
    bool abandoned = false;
    std::size_t dropUnits = 0;            // length of the group's closing DROP TABLE, in units
};

// An allocator whose resize leaves new bytes as they are: a batch copies its values
// over them at once, so zeroing them first would be work thrown away.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// The rows are copied in, value by value, into one run of bytes: a batch's memory is
// bounded by its limits (plus one row), whatever rows it held before.
struct RowFormatBatch {
    // A batch is handed over once it holds this many rows or value bytes.
    static constexpr std::size_t kMaxRows = 1024;
    static constexpr std::size_t kMaxBytes = std::size_t{512} << 10;

    struct HeldValue {
        std::size_t offset;  // in bytes
        std::uint32_t length;
        std::int32_t inFile;
        std::uint8_t placeholder;
        bool isNull;
    };
    std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> bytes;
    std::vector<HeldValue> held;
    std::vector<std::size_t> rowEnds;  // where each row's values end in held
    // Filled by FormatStatementGroups: each row's statement group, one after the other.
    std::u16string groups;
    std::vector<std::size_t> groupEnds;  // where each row's group ends in groups
    std::vector<RowFormatProblem> problems;
    std::vector<RowBulkFiles> bulkRows;  // the rows with bulk files, in order

    std::size_t Rows() const { return rowEnds.size(); }
    bool Full() const { return Rows() >= kMaxRows || bytes.size() >= kMaxBytes; }
    // Takes a copy of the row when its values can all be formatted away from the save's
    // thread: NULLs, in-record values, large texts held in memory and, when the frame
    // has a bulk folder, large binary values held in memory (their bulk files are written
    // by the worker). A value in a scratch file (emptied after every page) needs the
    // save's thread, and so does a row too large to be held back; false then, and the
    // batch is as before.
    bool TryAdd(const ROWS& row, const StatementGroupFrame& frame);
    // Empties the batch for its next use; room well above its limits is given back.
    void Reset();
    // Removes the bulk files of the rows from `from` on, whose groups are not written.
    void RemoveBulkFiles(std::size_t from);
};

// What a table's statement groups are made of, the same for every row.
struct StatementGroupFrame {
    std::vector<ValueType> types;
    std::vector<std::uint8_t> inserted;  // columns whose values the INSERT lists: a byte each, read per value
    std::vector<std::u16string> names;  // the columns' names in scripts (temporary tables)
    InsertFrame insert;
    std::filesystem::path bulkFolder;  // where bulk files go; empty: rows with them stay on the save's thread

    StatementGroupFrame(const std::vector<ColumnDef>& columns, InsertFrame frame);
};

// Fills the batch's groups, problems and bulk files from its rows: for each row its
// temporary tables and their loads (large binary values), the INSERT's head, the
// literal of every inserted column joined by ", ", the FROM of its temporary tables,
// the INSERT's tail, the GO and the drop of its temporary tables.
void FormatStatementGroups(RowFormatBatch& batch, const StatementGroupFrame& frame);

}  // namespace pendrel
