#pragma once
// The large values of deleted rows. Once a row is deleted, the text pages its values
// were kept on can be given to other values at any time, so a deleted row's pointer
// may lead to bytes that were never its own. Its value is read only when every record
// the pointer leads to is still the value's: on a text page of the table's own ids,
// of the record type its place in the tree calls for, carrying the value id the
// pointer names, and adding up to the length its root declares. Otherwise the value
// is NULL and counted against its column.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/item.h"

namespace pendrel {

class CVantorSQLParser;
class CSysTableReader;
struct PageHeader;

// The text pages a table's values may lie on: in the 2000 layout those of its object
// id; in the later ones those of its allocation units (any page when none is known).
class LargeValueOwner {
public:
    LargeValueOwner(bool sql2000, std::uint32_t objectId, const CSysTableReader& layout);
    bool Owns(const PageHeader& page) const;

private:
    bool sql2000_;
    std::uint32_t objectId_;
    std::vector<std::uint64_t> units_;
};

// The value behind a deleted row's in-record bytes (a text pointer, or an in-row root
// when HoldsInRowRoot says so), in a new scratch file; nothing when its records are
// not all intact and its own, or no scratch file could be made.
std::optional<std::filesystem::path> ReadIntactLargeValue(CVantorSQLParser& session, const LargeValueOwner& owner,
                                                          std::uint32_t typeId, std::span<const std::uint8_t> bytes);

// Replaces each complex value of a deleted row (its in-record bytes, see
// CVantorSQLParser::keepLargeValuePointers) by the value read as above, or by NULL,
// counting those by column name in `lost`.
void ResolveDeletedRowLargeValues(CVantorSQLParser& session, const LargeValueOwner& owner, const CSysTableReader& layout,
                                  ROWS& row, std::map<std::u16string, std::uint64_t>& lost);

// The error log line of a column whose deleted rows lost large values.
std::u16string LostLargeValuesLine(std::u16string_view column, std::uint64_t count);

}  // namespace pendrel
