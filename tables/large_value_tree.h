#pragma once
// The records of a value stored on text pages and the walk through their tree.
//
// Text-page record at the page offset of its slot entry: status bytes (2), record
// length (2), value id (8), record type (2) at offset 12, then by type:
//   0 small root     value length (16 bits) at 14, the value from 20
//   2 internal node  child count (16 bits) at 16, 16-byte pointers from 20
//   3 data           the value from 14 to the record length
//   4, 5 large root  child count (16 bits) at 16, 12-byte entries from 24
//                    (size, page, file, slot)
// Every pointer names its page by (page id, file id), the file id 2 bytes after the page id.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/page.h"
#include "tables/large_value_output.h"

namespace pendrel {

class CVantorSQLParser;

// A walk follows a value tree at most this many levels below its root.
inline constexpr std::size_t kMaxLargeValueDepth = 32;
// ... and writes at most this many bytes, the largest value a column can hold, and
// never more than the source file holds: records of a damaged file that overlap or
// share their bytes cannot make a value larger than the file.
inline constexpr std::uint64_t kMaxLargeValueBytes = 0x7FFFFFFF;

namespace large_value_record {
inline constexpr std::uint16_t kSmallRoot = 0;
inline constexpr std::uint16_t kInternalNode = 2;
inline constexpr std::uint16_t kData = 3;
inline constexpr std::uint16_t kLargeRoot = 4;
inline constexpr std::uint16_t kLargeRootYukon = 5;
}  // namespace large_value_record

// Where a text-page record lies.
struct LargeValueLocation {
    std::uint32_t page = 0;  // page id inside its file
    std::uint16_t slot = 0;
    std::uint16_t file = 1;  // file id

    friend bool operator==(const LargeValueLocation&, const LargeValueLocation&) = default;
};

// The location a 16-byte large-value pointer names; a field the bytes do not hold reads as 0.
LargeValueLocation PointerLocation(std::span<const std::uint8_t> pointer);

// One usable text-page record: the value bytes of a data record or a small root, or
// the children of an internal node or a large root, in entry order.
struct LargeValueRecord {
    bool node = false;
    std::vector<std::uint8_t> bytes;
    std::vector<LargeValueLocation> children;
    std::uint16_t type = 0;     // large_value_record::k...
    std::uint64_t valueId = 0;  // the id every record of one value carries
    std::uint64_t size = 0;     // the value bytes under the record: a node's last entry end
};

// Accepts or refuses each record a walk visits, with the header of its page.
using LargeValueRecordCheck = std::function<bool(const PageHeader& page, const LargeValueRecord& record)>;

// The record of slot `slot` of a text page (its header already checked). Nothing when
// the slot entry lies in the page header, the record offset is outside 96..8192, the
// type is unknown, or a value ends beyond the page (an empty value is a record without bytes). Fields past the page
// end read as 0; children whose entry does not lie wholly inside the page are left out.
std::optional<LargeValueRecord> ParseLargeValueRecord(PageView page, std::uint16_t slot);

// Reads page `page` of the session's source file, checks that it is a text page
// (header version 1, type 3 or 4), restores its torn bits and parses the record.
std::optional<LargeValueRecord> ReadLargeValueRecord(CVantorSQLParser& session, LargeValueLocation where);

// The walk through one value's tree. Every record is read at most once, so a tree
// whose links form a cycle ends; the depth and the bytes written are bounded.
class CLargeValueWalk {
public:
    explicit CLargeValueWalk(CVantorSQLParser& session);

    // From now on every record the walk reads must pass the check.
    void CheckEach(LargeValueRecordCheck check) { check_ = std::move(check); }
    // The value was read in part: a record it names could not be read, failed the
    // check or was met twice, the tree went deeper than its bound, the value outgrew
    // its bound, or a write failed.
    bool Broken() const { return broken_; }
    // Value bytes appended so far.
    std::uint64_t Written() const { return written_; }

    // The record at `where`; nothing when it is unusable or was already visited, by
    // this slot or by another slot of the page pointing at the same record offset.
    std::optional<LargeValueRecord> Visit(LargeValueLocation where);
    // Appends the whole value under `where` (at `depth` below the walk's root) to out.
    // False when a write failed or the value reached its bound, which ends the walk.
    bool AppendValue(LargeValueLocation where, LargeValueOutput out, std::size_t depth);
    // Appends the values of the children, in order.
    bool AppendChildren(std::span<const LargeValueLocation> children, LargeValueOutput out, std::size_t depth);

private:
    std::optional<LargeValueRecord> Read(LargeValueLocation where);
    bool AppendBytes(std::span<const std::uint8_t> bytes, LargeValueOutput out);

    CVantorSQLParser& session_;
    PageBuffer page_{};                                // the page of the record read last
    std::uint64_t limit_;                              // bytes the value may reach
    std::unordered_set<std::uint64_t> visitedSlots_;    // page << 16 | slot
    std::unordered_set<std::uint64_t> visitedRecords_;  // page << 16 | record offset
    std::uint64_t written_ = 0;
    LargeValueRecordCheck check_;
    bool broken_ = false;
};

}  // namespace pendrel
