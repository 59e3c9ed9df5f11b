#include "engine/sql_version.h"

#include "engine/le.h"
#include "engine/page.h"
#include "engine/page_integrity.h"
#include "platform/file64.h"

namespace pendrel {

namespace {

constexpr std::uint8_t kBootPageType = 13;

// Release numbers from the public lists of database version numbers; each
// release's range ends at its own number and starts after the release before.
constexpr BootVersionRange kBootVersions[] = {
    {515, 515, SqlVersion::Sql2000, "SQL Server 7.0"},
    {516, 538, SqlVersion::Sql2000, "SQL Server 2000 pre-release", false},
    {539, 539, SqlVersion::Sql2000, "SQL Server 2000"},
    // The test builds of 2005 (590 to 607 among them) already wrote its catalog.
    {540, 610, SqlVersion::Sql2005, "SQL Server 2005 pre-release", false},
    {611, 612, SqlVersion::Sql2005, "SQL Server 2005"},  // 612: vardecimal storage enabled
    {613, 654, SqlVersion::Sql2008, "SQL Server 2008 pre-release", false},
    {655, 655, SqlVersion::Sql2008, "SQL Server 2008"},
    {656, 659, SqlVersion::Sql2008, "SQL Server 2008 R2 pre-release"},
    {660, 665, SqlVersion::Sql2008, "SQL Server 2008 R2"},
    {666, 705, SqlVersion::Sql2008, "SQL Server 2012 pre-release"},
    {706, 706, SqlVersion::Sql2008, "SQL Server 2012"},
    {707, 781, SqlVersion::Sql2008, "SQL Server 2014 pre-release"},
    {782, 782, SqlVersion::Sql2008, "SQL Server 2014"},
    {783, 851, SqlVersion::Sql2008, "SQL Server 2016 pre-release"},
    {852, 852, SqlVersion::Sql2008, "SQL Server 2016"},
    {853, 867, SqlVersion::Sql2008, "SQL Server 2017 pre-release"},
    {868, 869, SqlVersion::Sql2008, "SQL Server 2017"},
    {870, 903, SqlVersion::Sql2008, "SQL Server 2019 pre-release"},
    {904, 904, SqlVersion::Sql2008, "SQL Server 2019"},
    {905, 956, SqlVersion::Sql2008, "SQL Server 2022 pre-release"},
    {957, 998, SqlVersion::Sql2008, "SQL Server 2022"},  // release 957, cumulative updates up to 998
};

}  // namespace

std::span<const BootVersionRange> KnownBootVersions() { return kBootVersions; }

std::int16_t NewestKnownBootVersion() { return std::end(kBootVersions)[-1].last; }

const BootVersionRange* LookupBootVersion(std::int16_t number) {
    for (const BootVersionRange& range : kBootVersions) {
        if (number >= range.first && number <= range.last) return &range;
    }
    return nullptr;
}

std::string BootVersionText(std::int16_t number) {
    std::string text = std::to_string(number);
    if (const BootVersionRange* range = LookupBootVersion(number)) return text + " (" + std::string(range->product) + ")";
    if (number > NewestKnownBootVersion()) return text + " (newer than every known version)";
    return text + " (not a known version)";
}

BootPageReading ReadBootPage(CFile64& file) {
    BootPageReading reading;
    if (file.Size() <= kMinSizeForDetection) return reading;
    PageBuffer page{};
    // A file cut inside the boot page still gives its header and number.
    constexpr std::uint32_t kNumberEnd = kBootVersionOffset - kBootPage * kPageSize + 2;
    const std::uint32_t got = file.Seek(kBootPage * kPageSize) ? file.Read(kPageSize, page.data()) : 0;
    file.SeekToBegin();
    if (got < kNumberEnd) {
        reading.state = BootPageReading::State::Unreadable;
        return reading;
    }
    const PageHeader header = PageHeader::read(page);
    if (header.headerVersion != 1 || header.type != kBootPageType || header.pageId != kBootPage) {
        reading.state = BootPageReading::State::NotBootPage;
        return reading;
    }
    reading.number = loadLE<std::int16_t>(page.data() + (kBootVersionOffset - kBootPage * kPageSize));
    // The protection can be checked only on the whole page.
    const bool whole = got == kPageSize;
    reading.state = whole && !PageProtectionHolds(page) ? BootPageReading::State::Torn : BootPageReading::State::Read;
    return reading;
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

std::string_view LayoutName(SqlVersion version) {
    switch (version) {
        case SqlVersion::Sql2000: return "SQL Server 2000";
        case SqlVersion::Sql2005: return "SQL Server 2005";
        case SqlVersion::Sql2008: return "SQL Server 2008 and later";
        case SqlVersion::AutoDetect: break;
    }
    return "not detected";
}

}  // namespace pendrel
