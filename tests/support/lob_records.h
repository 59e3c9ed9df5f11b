#pragma once
// Records of the text pages that hold values stored outside their rows (text,
// ntext, image and the large-value types), and the in-row structures that point
// at them: the 16-byte text pointer and the in-row root.
//
// Text-page record: status bytes (2), record length (2), value id (8), record
// type (2) at offset 12, then the type's own part.

#include <cstdint>
#include <span>

#include "tests/support/bytes.h"

namespace pendrel::testsupport::lob {

inline constexpr std::uint16_t kSmallRoot = 0;
inline constexpr std::uint16_t kInternalNode = 2;
inline constexpr std::uint16_t kData = 3;
inline constexpr std::uint16_t kLargeRoot = 4;
inline constexpr std::uint16_t kLargeRootYukon = 5;

// Status byte A of every text-page record (record kind "blob fragment").
inline constexpr std::uint8_t kBlobFragmentStatus = 0x08;

// Largest payload of one data record that still fits on an empty page.
inline constexpr std::size_t kMaxDataPayload = 8000;

// A child reference: the value bytes it covers end at `end` (cumulative offset).
struct Link {
    std::uint64_t end = 0;
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    std::uint16_t file = 1;
};

// Data (3): the value bytes from offset 14.
Bytes dataRecord(std::span<const std::uint8_t> value, std::uint64_t valueId);
// Small root (0): value length (16 bits) at 14, value bytes from 20.
Bytes smallRoot(std::span<const std::uint8_t> value, std::uint64_t valueId);
// Large root (4 or 5): max links at 14, link count at 16, level at 18, 12-byte
// entries (end 32 bits, page 32, file 16, slot 16) from 24.
Bytes largeRoot(std::span<const Link> children, std::uint64_t valueId, std::uint16_t type = kLargeRootYukon);
// Internal node (2): max links at 14, link count at 16, level at 18, 16-byte entries
// from 20 laid out as text pointers (end 64 bits, page 32, file 16, slot 16).
Bytes internalNode(std::span<const Link> children, std::uint64_t valueId, std::uint16_t level = 1);

// 16-byte text pointer: timestamp (8), page (4), file (2), slot (2).
Bytes textPointer(std::uint32_t page, std::uint16_t slot, std::uint64_t timestamp = 0, std::uint16_t file = 1);
// In-row root of a large-value column: 12-byte header (kind 4, level, zeros, and at
// 8..11 bytes 2..5 of the value id its records carry), then one 12-byte entry per
// child (end, page, file, slot).
Bytes inRowRoot(std::span<const Link> children, std::uint8_t level = 0, std::uint64_t valueId = 0);
// Row-overflow pointer of a variable-length column whose value was moved out of its
// row: laid out as an in-row root of kind 2 with a single entry (the value's length
// and where its one data record lies).
Bytes rowOverflowPointer(const Link& value, std::uint64_t valueId);

}  // namespace pendrel::testsupport::lob
