#pragma once
// Catalog layouts, scan modes, the table of boot-page version numbers and the
// reading of the boot page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pendrel {

class CFile64;

enum class SqlVersion : std::int32_t { AutoDetect = -1, Sql2000 = 0, Sql2005 = 1, Sql2008 = 2 };
enum class ScanMode : std::int32_t { Standard = 0, Advanced = 1 };

// Files at most this long carry no boot-page version to detect.
inline constexpr std::uint64_t kMinSizeForDetection = 73830;

// A run of boot-page version numbers written by one product. Every server release
// stamps its own number; the numbers between two releases belong to the test
// builds of the later one and to the steps a database passes through when it is
// upgraded.
struct BootVersionRange {
    std::int16_t first = 0;
    std::int16_t last = 0;
    SqlVersion layout = SqlVersion::AutoDetect;
    std::string_view product;  // "SQL Server 2019", "SQL Server 2005 pre-release"
    // False for test builds made while the catalog was being redesigned: their
    // layout is a guess that the catalog itself confirms.
    bool layoutCertain = true;
};

// The known numbers, ascending and without gaps from 515 to the newest one.
std::span<const BootVersionRange> KnownBootVersions();
// The newest known number; a file above it is read with the newest layout.
std::int16_t NewestKnownBootVersion();
// The range holding the number (an entry of KnownBootVersions()); nullptr for an unknown number.
const BootVersionRange* LookupBootVersion(std::int16_t number);
// "904 (SQL Server 2019)"; a number outside the table says what it is not.
std::string BootVersionText(std::int16_t number);

// What the boot page (page 9) gave.
struct BootPageReading {
    enum class State {
        FileTooSmall,  // the file ends before the version number
        Unreadable,    // the read failed
        NotBootPage,   // page 9 does not carry a boot page header: zeroed or damaged
        Torn,          // a boot page that fails its checksum or torn-page check
        Read,
    };
    State state = State::FileTooSmall;
    std::int16_t number = 0;  // the version number, when Read or Torn (then not to be trusted)
};

// Reads the boot page's header and version number; leaves the file at its start.
BootPageReading ReadBootPage(CFile64& file);

// "auto", "2000", "2005", "2008".
std::string_view VersionLabel(SqlVersion version);
// "SQL Server 2000", "SQL Server 2005", "SQL Server 2008 and later".
std::string_view LayoutName(SqlVersion version);

}  // namespace pendrel
