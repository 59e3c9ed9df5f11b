#pragma once
// The bytes of a complex value in either of its forms: held in memory, or in the
// scratch file its UTF-16 path names (see ITEM::inFile).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/item.h"

namespace pendrel {

// The value's own bytes when it is held in memory; otherwise its scratch file's
// content, read into `storage` (which the caller may keep from value to value).
// Nothing when the file cannot be read.
std::optional<std::span<const std::uint8_t>> LargeValueBytes(const ITEM& value, std::vector<std::uint8_t>& storage);

}  // namespace pendrel
