#pragma once
// The sparse vector: the complex variable column, last in a record, that holds the
// values of a table's sparse columns that are not NULL.
//
//   u16 complex-column kind (5)   u16 n   n x u16 column ids   n x u16 end offsets
//   then the values back to back; each end offset counts from the vector's first byte.
//
// A sparse column the vector does not name is NULL. An end offset with its high bit
// set, as in a record's variable-column offsets, marks a value kept outside the record
// (a large sparse value pushed off the row): the vector then holds its root, not the
// value.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/page.h"

namespace pendrel {

struct RecordCut;

struct SparseValue {
    std::uint16_t columnId = 0;
    std::span<const std::uint8_t> bytes;
    bool complex = false;  // bytes are the root of a value kept outside the record
};

// The values of a sparse vector, in stored order; nothing when the bytes are not a
// whole, consistent vector (wrong kind, entries past the end, offsets going back).
std::optional<std::vector<SparseValue>> ReadSparseVector(std::span<const std::uint8_t> vector);

// Whether a record's variable column bytes start like a sparse vector.
bool LooksLikeSparseVector(std::span<const std::uint8_t> bytes);

// The record's sparse vector: the bytes of its last variable column when that column is
// complex and of the sparse kind; an empty span when the record has none (every sparse
// column NULL).
std::span<const std::uint8_t> FindSparseVector(PageView page, const RecordCut& cut);

}  // namespace pendrel
