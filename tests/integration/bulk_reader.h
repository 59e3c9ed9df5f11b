// A reader of bcp data files in the native Unicode ('widenative') form, written from
// the public descriptions of the format (the prefix lengths bcp uses per type and
// nullability, NULL as a prefix of FF bytes, 8-byte prefixes chunked past a known
// length) rather than from the program's writer. Values come back as the bytes of
// their field, which BulkValueKey brings to the keys of raw_values.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "raw_values.h"

namespace pendrel::testing {

struct BulkField {
    std::uint32_t typeId = 0;
    bool max = false;       // varchar(max), nvarchar(max), varbinary(max)
    bool nullable = true;   // as the target table declares the column
};

using BulkRow = std::vector<std::optional<std::vector<std::uint8_t>>>;

// The rows of a data file; nothing when the file does not end after a whole row.
std::optional<std::vector<BulkRow>> ReadBulkFile(const std::filesystem::path& file, const std::vector<BulkField>& fields);

// The key of one field's bytes, for the column's stored type; 8-bit texts come as
// UTF-16LE, date and time parts in units of 100 ns, decimals with precision and scale first.
std::optional<std::string> BulkValueKey(const RawColumnType& type, const std::vector<std::uint8_t>& bytes);

}  // namespace pendrel::testing
