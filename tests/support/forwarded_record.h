#pragma once
// Rows of a heap that moved to another page, as an update that makes a row outgrow its
// page leaves them: the row's slot keeps a forwarding stub (status byte of record type
// 2 and the 8-byte row id of the new place: page 4, file 2, slot 2), and the row itself
// becomes a forwarded record (record type 1) on the other page, carrying one more
// complex variable column: the back pointer, 10 bytes (the special column id 1024 as
// 16 bits, then the row id of the stub). Laid out as the format is publicly described.

#include <cstdint>

#include "tests/support/mdf_builder.h"

namespace pendrel::testsupport {

inline constexpr std::size_t kForwardingStubSize = 9;
inline constexpr std::size_t kBackPointerSize = 10;

// Moves the row in `slot` of page `from` to a new slot at the end of page `to` (both in
// the file, file id 1); returns the new slot. The record must have a variable part.
std::uint16_t forwardRow(MdfBuilder& file, std::uint32_t from, std::uint16_t slot, std::uint32_t to);

}  // namespace pendrel::testsupport
