#include "engine/sql_version.h"

#include "engine/le.h"
#include "engine/page.h"
#include "platform/file64.h"

namespace pendrel {

SqlVersion VersionFromBootNumber(std::int16_t number) {
    if (number == 611 || number == 612) return SqlVersion::Sql2005;
    if (number < 611) return SqlVersion::Sql2000;
    return SqlVersion::Sql2008;
}

bool BootNumberAccepted(std::int16_t number, ScanMode mode) {
    const int upper = mode == ScanMode::Advanced ? 852 : 800;
    return number >= 500 && number <= upper;
}

std::optional<std::int16_t> ReadBootVersionNumber(CFile64& file) {
    if (file.Size() <= kMinSizeForDetection) return std::nullopt;
    std::uint8_t bytes[2] = {};
    const bool read = file.Seek(kBootVersionOffset) && file.Read(2, bytes) == 2;
    file.SeekToBegin();
    if (!read) return std::nullopt;
    return loadLE<std::int16_t>(bytes);
}

std::string_view VersionLabel(SqlVersion version) {
    switch (version) {
        case SqlVersion::AutoDetect: return "auto";
        case SqlVersion::Sql2000: return "2000";
        case SqlVersion::Sql2005: return "2005";
        case SqlVersion::Sql2008: return "2008";
    }
    return "unknown";
}

}  // namespace pendrel
