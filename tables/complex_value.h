#pragma once
// A column value stored outside its record: the in-record bytes are a text pointer or an
// in-row root. Shared by the uncompressed and the compressed record decoders.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/item.h"

namespace pendrel {

class CVantorSQLParser;

// The in-record bytes of a complex value are a 16-byte text pointer (text, ntext,
// image) or an in-row root: a 12-byte header and 12-byte entries (the large-value
// types, and values of variable-length columns moved out of an oversized row). A
// varbinary value is always read as a root. So is a root-shaped value of any other
// type: read as a pointer, the header's timestamp would be taken for a page number.
bool HoldsInRowRoot(std::uint32_t typeId, std::span<const std::uint8_t> bytes);

// The value of a complex column: its in-record bytes with inFile 1, except that text,
// ntext, varchar, nvarchar and xml values, and during an export or an exact listing
// every complex value, are fetched. A fetched value whose declared length fits the
// room the session's LargeValueMemory leaves is read into memory and becomes the
// value's bytes (kLargeValueInMemory); any other is read into a scratch file whose
// UTF-16 path becomes the value (kLargeValueInFile). Nothing when a fetched value
// could not be read whole: a part is missing or unreadable, or the parts do not add
// up to the length its root declares. Without a scratch file the value is an empty
// path (inFile 1).
std::optional<ITEM> ComplexColumnValue(CVantorSQLParser& session, std::uint32_t typeId,
                                       std::span<const std::uint8_t> bytes);

}  // namespace pendrel
