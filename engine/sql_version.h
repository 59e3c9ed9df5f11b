#pragma once
// Catalog layouts, scan modes and the boot-page version number rules.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pendrel {

class CFile64;

enum class SqlVersion : std::int32_t { AutoDetect = -1, Sql2000 = 0, Sql2005 = 1, Sql2008 = 2 };
enum class ScanMode : std::int32_t { Standard = 0, Advanced = 1 };

// Files at most this long carry no boot-page version to detect.
inline constexpr std::uint64_t kMinSizeForDetection = 73830;

// The layout a boot-page version number maps to: 611 and 612 the 2005 layout,
// below 611 the 2000 layout, anything above 612 the 2008-and-later layout.
SqlVersion VersionFromBootNumber(std::int16_t number);

// Whether auto-detection accepts the number in the given scan mode.
bool BootNumberAccepted(std::int16_t number, ScanMode mode);

// Reads the boot-page version number; nothing when the file is too small or unreadable.
std::optional<std::int16_t> ReadBootVersionNumber(CFile64& file);

std::string_view VersionLabel(SqlVersion version);

}  // namespace pendrel
