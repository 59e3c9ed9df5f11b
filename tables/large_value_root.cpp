#include "tables/large_value_root.h"

#include "engine/le.h"
#include "tables/large_value_scratch.h"

namespace pendrel {
namespace {

constexpr std::size_t kRootHeaderSize = 12;
constexpr std::size_t kRootEntrySize = 12;
constexpr std::size_t kRootValueStamp = 8;

// Appends the parts the entries name, in entry order, and says whether they make the
// whole value: every part read (see CLargeValueWalk::Broken) and the parts ending where
// the last entry says. One walk for the whole value: a record named twice (a damaged
// root) is read once.
bool AppendParts(CVantorSQLParser& session, std::span<const InRowRootEntry> entries, LargeValueOutput out) {
    CLargeValueWalk walk(session);
    for (const InRowRootEntry& entry : entries) {
        if (!walk.AppendValue(entry.where, out, 0)) break;
    }
    return !entries.empty() && !walk.Broken() && walk.Written() == entries.back().end;
}

}  // namespace

std::vector<InRowRootEntry> InRowRootEntries(std::span<const std::uint8_t> root) {
    std::vector<InRowRootEntry> entries;
    for (std::size_t entry = kRootHeaderSize; entry + kRootEntrySize <= root.size(); entry += kRootEntrySize) {
        // The entry is a large-value pointer without its first 4 bytes.
        entries.push_back({loadLE<std::uint32_t>(root.data() + entry),
                           {loadLE<std::uint32_t>(root.data() + entry + 4), loadLE<std::uint16_t>(root.data() + entry + 10),
                            loadLE<std::uint16_t>(root.data() + entry + 8)}});
    }
    return entries;
}

std::uint32_t InRowRootValueStamp(std::span<const std::uint8_t> root) {
    return root.size() >= kRootHeaderSize ? loadLE<std::uint32_t>(root.data() + kRootValueStamp) : 0;
}

std::filesystem::path InRowRootToFile(CVantorSQLParser& session, std::span<const std::uint8_t> root, bool* whole) {
    if (whole != nullptr) *whole = false;
    std::optional<ScratchFile> scratch = CreateScratchFile(session);
    if (!scratch) return {};
    const bool all = AppendParts(session, InRowRootEntries(root), scratch->file);
    if (whole != nullptr) *whole = all;
    return std::move(scratch->path);
}

std::optional<LargeValue> ReadInRowRootInMemory(CVantorSQLParser& session, std::span<const std::uint8_t> root,
                                                std::size_t room) {
    const std::vector<InRowRootEntry> entries = InRowRootEntries(root);
    if (room == 0 || entries.empty() || entries.back().end > room) return std::nullopt;
    const auto length = static_cast<std::size_t>(entries.back().end);
    LargeValue value;
    value.bytes.reserve(length);
    value.whole = AppendParts(session, entries, LargeValueOutput(value.bytes, length));
    return value;
}

}  // namespace pendrel
