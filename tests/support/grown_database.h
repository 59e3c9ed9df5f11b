#pragma once
// A real database file grown for measuring the save on real tables and values: the
// source followed by copies of the data pages of its user tables, taken in turn until
// the file has the size asked for. A copy differs from its page only where it must:
// its own page number in the header and, for a page written with a checksum, the
// checksum. The allocation bytes of the copies that fall into the source's last page
// free space interval are set, so that they count as allocated; later intervals have
// no such page and count as allocated anyway. Every table then has its rows many
// times over, with its real layout, types and large values (the copies point at the
// same large-value pages).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pendrel::testsupport {

struct GrownTable {
    std::string name;  // "dbo.Orders"
    std::uint64_t rows = 0;
};

// The user tables of the grown file with the rows each now has, in catalog order.
struct GrownDatabase {
    std::vector<GrownTable> tables;
    std::uint64_t rows() const;
};

// Writes the grown copy of a one-file database to out, recovering the source with
// temporaryFolder as its session's folder. Throws std::runtime_error when the source
// cannot be recovered, has no user table rows, or a file cannot be read or written.
GrownDatabase GrowDatabase(const std::filesystem::path& source, const std::filesystem::path& out,
                           std::uint64_t sizeBytes, const std::filesystem::path& temporaryFolder);

}  // namespace pendrel::testsupport
