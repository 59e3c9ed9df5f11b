#pragma once
// Large generated databases (2008-and-later catalog) for measuring speed and memory:
// tens of tables of three shapes, millions of rows, values on text pages. The file is
// streamed to disk as it is made, so memory stays small whatever its size, and the
// same options always give the same bytes.
//
// Table k (0-based) is dbo.<Shape>_<k> with a clustered primary key PK_<Shape>_<k> on
// its first column; its shape is k % 3:
//   0 Orders: OrderId int identity(1,1), Customer nvarchar(60), Amount money,
//     OrderDate datetime, Quantity smallint, Discount decimal(9,2), Note varchar(120), Shipped bit
//   1 Events: EventId bigint, Day date, Kind tinyint, Score float, Code char(8), Message nvarchar(200)
//   2 Documents: DocId int, Title varchar(100), Body text (0.1 to 20 KB), Picture image
//     (every 8th row, 0.5 to 12 KB), Extra varchar(max) (every 4th row, 1 to 9 KB)
// Plus the view dbo.vOrderTotals and the procedure dbo.uspEventsOfDay.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pendrel::testsupport::large {

struct Options {
    std::uint64_t sizeBytes = 64ull << 20;  // the file comes out a little above this
    std::size_t tables = 12;                // 1 or more; each takes an equal share of the size
    std::uint64_t seed = 1;                 // other seeds give other values, same shapes
};

struct TableSummary {
    std::string name;  // "dbo.Orders_0"
    std::int32_t objectId = 0;
    std::uint64_t rows = 0;
    std::uint64_t pages = 0;  // data and text pages
    bool largeValues = false;
};

struct Summary {
    std::uint64_t fileBytes = 0;
    std::vector<TableSummary> tables;
    std::uint64_t rows() const;
};

// Writes the database to path (replacing the file); throws std::runtime_error when the
// file cannot be written and std::invalid_argument for zero tables.
Summary write(const std::filesystem::path& path, const Options& options);

}  // namespace pendrel::testsupport::large
