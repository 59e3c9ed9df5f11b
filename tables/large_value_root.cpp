#include "tables/large_value_root.h"

#include "engine/le.h"
#include "tables/large_value_scratch.h"
#include "tables/large_value_tree.h"

namespace pendrel {
namespace {

constexpr std::size_t kRootHeaderSize = 12;
constexpr std::size_t kRootEntrySize = 12;

}  // namespace

std::filesystem::path InRowRootToFile(CVantorSQLParser& session, std::span<const std::uint8_t> root) {
    std::optional<ScratchFile> scratch = CreateScratchFile(session);
    if (!scratch) return {};
    // One walk for the whole value: a record named twice (a damaged root) is read once.
    CLargeValueWalk walk(session);
    for (std::size_t entry = kRootHeaderSize; entry + kRootEntrySize <= root.size(); entry += kRootEntrySize) {
        // The entry is a large-value pointer without its first 4 bytes.
        const LargeValueLocation where{loadLE<std::uint32_t>(root.data() + entry + 4),
                                       loadLE<std::uint16_t>(root.data() + entry + 10),
                                       loadLE<std::uint16_t>(root.data() + entry + 8)};
        if (!walk.AppendValue(where, scratch->file, 0)) break;
    }
    return std::move(scratch->path);
}

}  // namespace pendrel
