#pragma once
// The in-row root of a large-value column: a 12-byte header followed by 12-byte
// entries (size, page number, file number, slot), each naming one part of the
// value on the text pages, in value order. Header bytes 8..11 repeat bytes 2..5 of
// the value id that every record of the value carries.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tables/large_value_reader.h"
#include "tables/large_value_tree.h"

namespace pendrel {

class CVantorSQLParser;

// One entry of an in-row root: where its part lies and where the part ends in the value.
struct InRowRootEntry {
    std::uint64_t end = 0;
    LargeValueLocation where;
};

// The entries of a root, in value order; none when it is shorter than 24 bytes.
std::vector<InRowRootEntry> InRowRootEntries(std::span<const std::uint8_t> root);

// The root's copy of its value id (bytes 2..5 of it); 0 when the root is too short.
std::uint32_t InRowRootValueStamp(std::span<const std::uint8_t> root);

// Fetches the parts the entries name (each part's whole tree) and writes them, in
// entry order, into a new scratch file. A root shorter than 24 bytes has no entry
// and gives an empty file. An empty path when no scratch file could be created.
// `whole`, when given, says whether the file holds the whole value: every part read
// (see CLargeValueWalk::Broken) and the parts ending where the last entry says.
std::filesystem::path InRowRootToFile(CVantorSQLParser& session, std::span<const std::uint8_t> root,
                                      bool* whole = nullptr);

// The same parts read into memory when the value's length (where the last entry says
// it ends) is at most `room` bytes (room 0: never), with whether they make the whole
// value. Nothing when the root has no entry or the value is longer, to be read into a
// scratch file instead.
std::optional<LargeValue> ReadInRowRootInMemory(CVantorSQLParser& session, std::span<const std::uint8_t> root,
                                                std::size_t room);

}  // namespace pendrel
