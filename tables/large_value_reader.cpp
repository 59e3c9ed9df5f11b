#include "tables/large_value_reader.h"

#include "tables/large_value_scratch.h"
#include "tables/large_value_tree.h"

namespace pendrel {

LargeValue ReadLargeValue(CVantorSQLParser& session, std::span<const std::uint8_t> pointer) {
    CLargeValueWalk walk(session);
    std::optional<LargeValueRecord> root = walk.Visit(PointerLocation(pointer));
    if (!root) return LargeValue{{}, {}, false};
    if (!root->node) return LargeValue{std::move(root->bytes), {}};
    std::optional<ScratchFile> scratch = CreateScratchFile(session);
    if (!scratch) return LargeValue{{}, {}, false};
    walk.AppendChildren(root->children, scratch->file, 1);
    return LargeValue{{}, std::move(scratch->path), !walk.Broken() && walk.Written() == root->size};
}

std::optional<LargeValue> ReadLargeValueInMemory(CVantorSQLParser& session, std::span<const std::uint8_t> pointer,
                                                 std::size_t room) {
    if (room == 0) return std::nullopt;
    CLargeValueWalk walk(session);
    std::optional<LargeValueRecord> root = walk.Visit(PointerLocation(pointer));
    if (!root) return std::nullopt;
    if (!root->node) {
        if (root->bytes.size() > room) return std::nullopt;
        return LargeValue{std::move(root->bytes), {}};
    }
    if (root->size > room) return std::nullopt;
    LargeValue value;
    value.bytes.reserve(static_cast<std::size_t>(root->size));
    walk.AppendChildren(root->children, LargeValueOutput(value.bytes, static_cast<std::size_t>(root->size)), 1);
    value.whole = !walk.Broken() && walk.Written() == root->size;
    return value;
}

std::filesystem::path LargeValueToFile(CVantorSQLParser& session, std::span<const std::uint8_t> inRecordBytes,
                                       bool* whole) {
    LargeValue value = ReadLargeValue(session, inRecordBytes);
    if (whole != nullptr) *whole = value.whole;
    if (value.inFile()) return std::move(value.file);
    std::optional<ScratchFile> scratch = CreateScratchFile(session);
    if (!scratch) return {};
    WriteAll(scratch->file, value.bytes);
    return std::move(scratch->path);
}

}  // namespace pendrel
