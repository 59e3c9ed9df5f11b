#include "export/object_source_value.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "convert/data_conversion_text.h"
#include "engine/sys_table_reader.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"

namespace pendrel {
namespace {

std::optional<ITEM> ItemFromRowFile(const CSysTableReader& reader, std::size_t row, std::size_t field) {
    const auto& index = reader.RowFile().RowIndex();
    if (row >= index.size()) return std::nullopt;
    const RowIndexEntry& entry = index[row];
    // A row whose writing lost values holds fewer fields; reading on would run into the next row.
    if (entry.fieldCount < 0 || field >= static_cast<std::size_t>(entry.fieldCount)) return std::nullopt;
    CRowFile file;
    if (!file.OpenForRead(reader.RowFilePath()) || !file.Seek(entry.start)) return std::nullopt;
    std::int64_t cursor = 0;
    for (std::size_t i = 0;; ++i) {
        std::optional<ITEM> value = file.ReadField(cursor, entry.length);
        if (!value || i == field) return value;
    }
}

// The text of a scratch file, which is deleted once read.
std::u16string ScratchFileText(const std::filesystem::path& path) {
    if (path.empty()) return {};
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return conversion::AnsiOrUtf16Text(bytes);
}

}  // namespace

std::optional<ITEM> CatalogItem(const CSysTableReader& reader, std::size_t row, std::u16string_view column) {
    const std::optional<std::size_t> k = reader.FindColumn(column);
    if (!k) return std::nullopt;
    if (reader.Storage() == StorageMode::File) return ItemFromRowFile(reader, row, *k);
    const auto& rows = reader.MemoryRows();
    if (row >= rows.size() || *k >= rows[row].size()) return std::nullopt;
    return rows[row][*k];
}

std::u16string StoredValueText(CVantorSQLParser& session, const ITEM& value) {
    if (value.placeholder != 0 || (value.inFile == 0 && value.isNullMarker())) return {};
    if (value.inFile == 0 || value.inFile == kLargeValueInMemory) return conversion::AnsiOrUtf16Text(value.data);
    if (value.data.size() == kLargeValuePointerSize) {
        const LargeValue fetched = ReadLargeValue(session, value.data);
        if (fetched.inFile()) return ScratchFileText(fetched.file);
        return conversion::AnsiOrUtf16Text(fetched.bytes);
    }
    return ScratchFileText(InRowRootToFile(session, value.data));
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pendrel
