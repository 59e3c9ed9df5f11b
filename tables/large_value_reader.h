#pragma once
// The large-value reader: follows a pointer from a record to a value stored on
// text pages (text, ntext, image and the large-value types) and delivers the
// value, as bytes when one record holds it or as a scratch file when a tree of
// records does.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pendrel {

class CVantorSQLParser;

// Size of a large-value pointer: page number in bytes 8..11, slot in bytes 14..15.
inline constexpr std::size_t kLargeValuePointerSize = 16;

// What a large-value pointer leads to: the value's bytes (a data record or a small
// root), or a scratch file holding the value (an internal node or a large root),
// or nothing at all.
struct LargeValue {
    std::vector<std::uint8_t> bytes;
    std::filesystem::path file;
    // False when the value was read in part (see CLargeValueWalk::Broken) or its parts
    // do not add up to the length its root declares: what was read is not the value.
    bool whole = true;

    bool empty() const { return bytes.empty() && file.empty(); }
    bool inFile() const { return !file.empty(); }
};

// Reads the value a 16-byte pointer leads to from the session's source file. Empty
// when the pointer does not lead to a usable record of a text page (a page that is
// not a text page, a slot entry inside the page header, a record that does not fit
// in its page, a value of length 0), or when the scratch file of a node cannot be
// created. A shorter pointer reads its missing fields as 0.
//
// A node's children are followed to any depth, so a tree of any shape comes back
// whole. A damaged file cannot make the walk loop or run away: each record is read
// at most once per value, the tree is followed at most kMaxLargeValueDepth levels
// deep, and at most kMaxLargeValueBytes are written.
LargeValue ReadLargeValue(CVantorSQLParser& session, std::span<const std::uint8_t> pointer);

// The value a 16-byte pointer leads to, read into memory when the length its root
// declares is at most `room` bytes (room 0: never): `whole` as for a scratch file.
// Nothing when the value is longer or no root could be read, to be read into a
// scratch file instead.
std::optional<LargeValue> ReadLargeValueInMemory(CVantorSQLParser& session, std::span<const std::uint8_t> pointer,
                                                 std::size_t room);

// The value behind a complex column's in-record bytes (used as a pointer), always in
// a scratch file, which is empty when nothing could be read. An empty path when no
// scratch file could be created. `whole`, when given, says whether the file holds the
// whole value (see LargeValue::whole).
std::filesystem::path LargeValueToFile(CVantorSQLParser& session, std::span<const std::uint8_t> inRecordBytes,
                                       bool* whole = nullptr);

}  // namespace pendrel
