#pragma once
// Deleted records left on a data page: ghost records that a slot still names, and whole
// records in the page's free space that no slot names any more (rows deleted from a
// heap, rows whose slot was given to a new row, earlier versions of rows an update
// moved). Free space is full of stale bytes, so a record found there is taken only when
// its every structure has the shape the table's rows have.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/page.h"

namespace pendrel {

enum class DeletedKind : std::uint8_t {
    Ghost,            // a slot names it, its status says it was deleted
    Unreferenced,     // whole record in free space, named by no slot
    DeallocatedPage,  // a page that carries the table's ids but was given up by it
    UnknownObject,    // a record a slot names on a page of an object the catalog no longer names
};

// "ghost", "unreferenced", "deallocated page".
std::u16string_view DeletedKindName(DeletedKind kind);

// The shape of one form of the table's rows: where the fixed part ends, how many
// columns the record counts and at most how many variable columns it holds.
struct RowForm {
    std::uint16_t fixedEnd = 0;
    std::uint16_t columnCount = 0;
    std::uint16_t variableCount = 0;
    friend bool operator==(const RowForm&, const RowForm&) = default;
};

// A record a deleted row may be decoded from.
struct DeletedRecordSpot {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    DeletedKind kind = DeletedKind::Ghost;
};

// The bytes a record at page offset r occupies (with its version tag), whatever its
// status says; 0 when its structures do not fit in the page.
std::uint16_t RecordLength(PageView page, std::uint16_t r);

// The shape of the primary or ghost data record at r; zeroed when it is neither or cannot be cut.
RowForm FormOfRecord(PageView page, std::uint16_t r);

// The page's ghost data records (in slot order) and then the unreferenced records of its
// free space (in page order). A record in free space must lie wholly outside every
// record a slot names, carry a primary or ghost data status with a null bitmap, have
// one of the given forms exactly (fixed end and column count; no more variable columns
// than the form), variable end offsets that rise from the end of its offset array and
// stay inside the free space, and no bytes outside them. The work is linear in the page
// size for a fixed set of forms.
std::vector<DeletedRecordSpot> FindDeletedRecords(PageView page, std::span<const RowForm> forms);

// The data records the page's slots name as live rows, with the given kind, in slot order.
std::vector<DeletedRecordSpot> FindSlotRecords(PageView page, DeletedKind kind);

// Every record of a page its table gave up (the allocation map says it is free): the
// data records its slots name, live or ghost when the page was given up, and the whole
// records of its free space as FindDeletedRecords takes them; all of kind
// DeallocatedPage, in page order.
std::vector<DeletedRecordSpot> FindRecordsOfGivenUpPage(PageView page, std::span<const RowForm> forms);

// The record with its status byte marked as a live primary record: the decoder then
// reads a ghost like any row. Works on a copy of the page, never the file.
void MarkAsPrimaryRecord(std::span<std::uint8_t, kPageSize> page, std::uint16_t r);

}  // namespace pendrel
