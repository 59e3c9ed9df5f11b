#include "tables/complex_value.h"

#include <filesystem>

#include "engine/recovery_session.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"
#include "tables/large_value_scratch.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kText = 35;
constexpr std::uint32_t kNText = 99;
constexpr std::uint32_t kVarBinary = 165;
constexpr std::uint32_t kVarChar = 167;
constexpr std::uint32_t kNVarChar = 231;
constexpr std::uint32_t kXml = 241;

bool ShouldResolve(const CVantorSQLParser& session, std::uint32_t typeId) {
    if (session.keepLargeValuePointers) return false;
    if (session.exporting || session.fetchEveryLargeValue) return true;
    return typeId == kText || typeId == kNText || typeId == kVarChar || typeId == kNVarChar || typeId == kXml;
}

}  // namespace

bool HoldsInRowRoot(std::uint32_t typeId, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kRootHeader = 12, kRootEntry = 12;
    if (typeId == kVarBinary) return true;
    return bytes.size() >= kRootHeader + kRootEntry && (bytes.size() - kRootHeader) % kRootEntry == 0;
}

std::optional<ITEM> ComplexColumnValue(CVantorSQLParser& session, std::uint32_t typeId,
                                       std::span<const std::uint8_t> bytes) {
    if (!ShouldResolve(session, typeId)) return ITEM::fromBytes(bytes, kLargeValueInFile);
    const bool root = HoldsInRowRoot(typeId, bytes);
    // Without a temporary folder no value is fetched at all (below), in memory neither.
    const std::size_t room = session.TemporaryFolder().empty() ? 0 : session.largeValueMemory.Room();
    if (std::optional<LargeValue> held = root ? ReadInRowRootInMemory(session, bytes, room)
                                              : ReadLargeValueInMemory(session, bytes, room)) {
        if (!held->whole) return std::nullopt;
        session.largeValueMemory.Hold(held->bytes.size());
        ITEM item;
        item.data = std::move(held->bytes);
        item.inFile = kLargeValueInMemory;
        return item;
    }
    bool whole = false;
    const std::filesystem::path file =
        root ? InRowRootToFile(session, bytes, &whole) : LargeValueToFile(session, bytes, &whole);
    // A value read in part is not the stored value: the decoder counts it as not
    // decodable. Without a scratch file (no temporary folder) nothing was read at all,
    // and the empty path says so as before.
    if (!whole && !file.empty()) return std::nullopt;
    ITEM item = ITEM::fromText(ScratchPathText(file));
    item.inFile = kLargeValueInFile;
    return item;
}

}  // namespace pendrel
