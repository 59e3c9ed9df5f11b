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
//
// With several files the database is a primary file and secondary files (file ids 3,
// 4, ...; filegroup 2) of the same rows: each table's data pages and its text pages
// alternate between the files (see SpreadPageFiles), and every file begins with a file
// header page naming its file id and the database's binding id.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pendrel::testsupport::large {

struct Options {
    std::uint64_t sizeBytes = 64ull << 20;  // the file comes out a little above this
    std::size_t tables = 12;                // 1 or more; each takes an equal share of the size
    std::uint64_t seed = 1;                 // other seeds give other values, same shapes
    std::size_t files = 1;                  // data files: the primary and files - 1 secondary files
};

// Where the secondary file of the given id is written beside the primary file:
// <folder>/<stem>_<id>.ndf.
std::filesystem::path secondaryFilePath(const std::filesystem::path& primary, std::uint16_t fileId);

struct TableSummary {
    std::string name;  // "dbo.Orders_0"
    std::int32_t objectId = 0;
    std::uint64_t rows = 0;
    std::uint64_t pages = 0;  // data and text pages
    bool largeValues = false;
};

struct DataFileSummary {
    std::uint16_t fileId = 0;
    std::filesystem::path path;
    std::uint64_t bytes = 0;
};

struct Summary {
    std::uint64_t fileBytes = 0;  // all the files together
    std::vector<DataFileSummary> files;
    std::vector<TableSummary> tables;
    std::uint64_t rows() const;
};

// Writes the database to path, its secondary files beside it (replacing the files);
// throws std::runtime_error when a file cannot be written and std::invalid_argument
// for zero tables or zero files.
Summary write(const std::filesystem::path& path, const Options& options);

}  // namespace pendrel::testsupport::large
