#pragma once
// One value of a catalog row as the row decoder delivered it, and the text of a
// source-text value wherever it is stored.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/item.h"

namespace pendrel {

class CSysTableReader;
class CVantorSQLParser;

// The value of the named column of row `row`, with its inFile mark, from the
// reader's memory rows or its row file. Nothing when the row or column is missing.
std::optional<ITEM> CatalogItem(const CSysTableReader& reader, std::size_t row, std::u16string_view column);

// The text of a source-text value of the later catalogs:
// - held in its row (inFile 0): the bytes;
// - a complex value of pointer size: a text pointer, followed through the text pages;
// - any other complex value: an in-row root, whose parts are fetched in order.
// Values fetched into scratch files are read whole and the files deleted. The bytes
// are read in the ANSI code page, or as UTF-16LE when that stops before their end.
std::u16string StoredValueText(CVantorSQLParser& session, const ITEM& value);

// Every byte of a file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace pendrel
