#include "tests/support/large_database.h"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tests/support/page_file.h"
#include "tests/support/spread_page_files.h"
#include "tests/support/table_stream.h"

namespace pendrel::testsupport::large {
namespace {

constexpr std::int32_t kFirstTableId = 1100000000;
constexpr std::int32_t kTableIdStep = 16;  // the key takes the table id + 1
constexpr std::int32_t kViewId = 1000000001;
constexpr std::int32_t kProcedureId = 1000000002;

enum class Shape { Orders, Events, Documents };

// Reproducible pseudo-random numbers (splitmix64), one stream per row.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::int64_t in(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 16> kWords = {"north", "river", "amber", "copper", "delta", "harbor",
                                                     "maple", "quartz", "signal", "timber", "violet", "willow",
                                                     "cedar", "granite", "meadow", "summit"};

std::string Words(Random& random, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += kWords[random.next() % kWords.size()];
    }
    return text;
}

// Text of about `bytes` bytes made of words, with the row number in front.
std::string Paragraph(Random& random, std::uint64_t row, std::size_t bytes) {
    std::string text = "Row " + std::to_string(row) + ":";
    while (text.size() < bytes) text += ' ' + std::string(kWords[random.next() % kWords.size()]);
    text.resize(bytes);
    return text;
}

Bytes Binary(Random& random, std::size_t bytes) {
    Bytes value(bytes);
    for (std::size_t i = 0; i < bytes; i += 8) {
        const std::uint64_t r = random.next();
        for (std::size_t b = 0; b < 8 && i + b < bytes; ++b) value[i + b] = static_cast<std::uint8_t>(r >> (8 * b));
    }
    return value;
}

std::string ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Orders: return "Orders";
        case Shape::Events: return "Events";
        case Shape::Documents: return "Documents";
    }
    return {};
}

TableDef Definition(Shape shape, std::int32_t id, const std::string& name) {
    switch (shape) {
        case Shape::Orders:
            return TableDef(id, name,
                            {ColumnDef("OrderId", sqltype::kInt).notNull().withIdentity(1, 1),
                             ColumnDef("Customer", sqltype::kNVarChar, 120), ColumnDef("Amount", sqltype::kMoney),
                             ColumnDef("OrderDate", sqltype::kDateTime).notNull(),
                             ColumnDef("Quantity", sqltype::kSmallInt).notNull(),
                             ColumnDef("Discount", sqltype::kDecimal).withPrecision(9, 2),
                             ColumnDef("Note", sqltype::kVarChar, 120), ColumnDef("Shipped", sqltype::kBit).notNull()});
        case Shape::Events:
            return TableDef(id, name,
                            {ColumnDef("EventId", sqltype::kBigInt).notNull(), ColumnDef("Day", sqltype::kDate).notNull(),
                             ColumnDef("Kind", sqltype::kTinyInt), ColumnDef("Score", sqltype::kFloat),
                             ColumnDef("Code", sqltype::kChar, 8).notNull(),
                             ColumnDef("Message", sqltype::kNVarChar, 400)});
        case Shape::Documents:
            return TableDef(id, name,
                            {ColumnDef("DocId", sqltype::kInt).notNull(), ColumnDef("Title", sqltype::kVarChar, 100),
                             ColumnDef("Body", sqltype::kText, 16), ColumnDef("Picture", sqltype::kImage, 16),
                             ColumnDef("Extra", sqltype::kVarChar, -1)});
    }
    throw std::logic_error("unknown shape");
}

UserRow Row(Shape shape, Random& random, std::uint64_t row) {
    const auto n = static_cast<std::int64_t>(row);
    switch (shape) {
        case Shape::Orders: {
            const std::int64_t cents = random.in(100, 99999999);
            std::string discount = std::to_string(random.in(0, 9999));
            discount.insert(discount.size() >= 3 ? discount.size() - 2 : 0, discount.size() >= 3 ? "." : "0.");
            return {val::int32(static_cast<std::int32_t>(n + 1)),
                    val::nvarchar("Customer " + std::to_string(random.in(1, 50000)) + " " + Words(random, 2)),
                    row % 11 == 0 ? val::null() : val::money(cents * 100),
                    val::datetime(static_cast<int>(random.in(2001, 2024)), static_cast<int>(random.in(1, 12)),
                                  static_cast<int>(random.in(1, 28)), static_cast<int>(random.in(0, 23)),
                                  static_cast<int>(random.in(0, 59)), static_cast<int>(random.in(0, 59))),
                    val::smallint(static_cast<std::int16_t>(random.in(1, 500))),
                    val::decimal(discount, 9, 2),
                    row % 5 == 0 ? val::null() : val::varchar(Words(random, static_cast<std::size_t>(random.in(2, 12)))),
                    val::bit(random.next() % 3 != 0)};
        }
        case Shape::Events:
            return {val::bigint(n * 7 + 1000000000000),
                    val::date(static_cast<int>(random.in(1990, 2030)), static_cast<int>(random.in(1, 12)),
                              static_cast<int>(random.in(1, 28))),
                    row % 13 == 0 ? val::null() : val::tinyint(static_cast<std::uint8_t>(random.in(0, 255))),
                    val::float64(static_cast<double>(random.in(-1000000, 1000000)) / 64.0),
                    val::chars("E" + std::to_string(random.in(1000000, 9999999)), 8),
                    row % 7 == 0 ? val::null() : val::nvarchar(Words(random, static_cast<std::size_t>(random.in(3, 20))))};
        case Shape::Documents: {
            const auto bodyBytes = static_cast<std::size_t>(random.in(100, 20000));
            return {val::int32(static_cast<std::int32_t>(n + 1)),
                    val::varchar("Document " + std::to_string(row) + " " + Words(random, 3)),
                    val::text(Paragraph(random, row, bodyBytes)),
                    row % 8 == 3 ? val::image(Binary(random, static_cast<std::size_t>(random.in(500, 12000))))
                                 : val::null(),
                    row % 4 == 1 ? FieldValue(LargeValue{rawBytes(Paragraph(random, row, static_cast<std::size_t>(
                                                                                              random.in(1000, 9000))))})
                                 : val::null()};
        }
    }
    throw std::logic_error("unknown shape");
}

// Pages kept at the start of the file for the boot page and the catalog, which is
// written last, when every table's placement is known.
std::uint32_t CatalogReserve(std::size_t tables) { return 512 + 16 * static_cast<std::uint32_t>(tables); }

}  // namespace

std::uint64_t Summary::rows() const {
    std::uint64_t total = 0;
    for (const TableSummary& t : tables) total += t.rows;
    return total;
}

namespace {

// The binding id every file of a database of several files carries.
constexpr BindingGuid kBinding = {0x3c, 0x5e, 0x0b, 0x91, 0x6a, 0x2f, 0x47, 0x18,
                                  0x9d, 0x04, 0xe7, 0x52, 0xb8, 0x16, 0xc3, 0x6f};

// Where the tables' pages go: data and text pages, a hook at the start of each table,
// and the page id the catalog names for a page the sinks handed out.
struct PageTargets {
    PageSink& data;
    PageSink& text;
    std::function<void()> startTable;
    std::function<std::uint32_t(std::uint32_t)> catalogPage;
};

// Streams the tables to the targets and adds them, with the view and the procedure, to db.
Summary WriteTables(DatabaseBuilder& db, const Options& options, std::uint64_t pagesPerTable, PageTargets targets) {
    db.addSchema(1, "dbo");
    Summary summary;
    for (std::size_t k = 0; k < options.tables; ++k) {
        const auto shape = static_cast<Shape>(k % 3);
        const std::int32_t id = kFirstTableId + kTableIdStep * static_cast<std::int32_t>(k);
        const std::string name = ShapeName(shape) + "_" + std::to_string(k);
        TableDef def = Definition(shape, id, name);
        targets.startTable();
        TableStream stream(targets.data, targets.text, def, tablePlacementIds(CatalogLayout::Sql2008, def, k), k);
        Random random(options.seed * 0x100000001B3ull + k);
        std::uint64_t row = 0;
        while (stream.pagesUsed() < pagesPerTable) stream.addRow(Row(shape, random, row++));
        TablePlacement placement = stream.finish();
        for (auto* pages : {&placement.dataPages, &placement.textPages}) {
            for (std::uint32_t& page : *pages) page = targets.catalogPage(page);
        }
        summary.tables.push_back({"dbo." + name, id, placement.rowCount, stream.pagesUsed(), shape == Shape::Documents});
        db.addPlacedTable(std::move(def), placement);
        db.addKey(KeyDef(id + 1, "PK_" + name, id, {1}));
    }
    const std::string& orders = summary.tables.front().name;
    db.addModule(ModuleDef(kViewId, "vOrderTotals", "V ",
                           "CREATE VIEW dbo.vOrderTotals AS SELECT COUNT(*) AS Orders FROM " + orders));
    db.addModule(ModuleDef(kProcedureId, "uspEventsOfDay", "P ",
                           "CREATE PROCEDURE dbo.uspEventsOfDay @day date AS SELECT 1 WHERE @day IS NOT NULL"));
    return summary;
}

const MdfBuilder& BuildHead(DatabaseBuilder& db, std::uint32_t reserve) {
    const MdfBuilder& head = db.build();
    if (head.pageCount() > reserve) throw std::logic_error("the catalog does not fit in its reserved pages");
    return head;
}

}  // namespace

std::filesystem::path secondaryFilePath(const std::filesystem::path& primary, std::uint16_t fileId) {
    return primary.parent_path() / (primary.stem().string() + "_" + std::to_string(fileId) + ".ndf");
}

Summary write(const std::filesystem::path& path, const Options& options) {
    if (options.tables == 0) throw std::invalid_argument("a large database needs at least one table");
    if (options.files == 0) throw std::invalid_argument("a large database needs at least one file");
    const std::uint32_t reserve = CatalogReserve(options.tables);
    const std::uint64_t totalPages = std::max<std::uint64_t>(options.sizeBytes / kPageSize, reserve + options.tables);
    const std::uint64_t pagesPerTable = (totalPages - reserve) / options.tables;

    DatabaseBuilder db;
    Summary summary;
    if (options.files == 1) {
        PageFileWriter file(path, reserve);
        summary = WriteTables(db, options, pagesPerTable,
                              {file, file, [] {}, [](std::uint32_t page) { return page; }});
        file.writeBytes(0, BuildHead(db, reserve).bytes());
        file.finish();
        summary.files.push_back({kPrimaryFileId, path, std::uint64_t{file.pageCount()} * kPageSize});
    } else {
        std::vector<SpreadPageFiles::DataFile> files = {{kPrimaryFileId, path}};
        // File id 2 is the log file's.
        for (std::size_t i = 1; i < options.files; ++i) {
            const auto id = static_cast<std::uint16_t>(i + 2);
            files.push_back({id, secondaryFilePath(path, id)});
        }
        SpreadPageFiles spread(files, reserve);
        const auto catalogPage = [&spread](std::uint32_t page) {
            const PageAddress at = spread.placeOf(page);
            if (at.file != kPrimaryFileId) throw std::logic_error("a table's first page is not in the primary file");
            return at.page;
        };
        const auto startTable = [&spread] { spread.startTable(); };
        summary = WriteTables(db, options, pagesPerTable, {spread.dataPages(), spread.textPages(), startTable, catalogPage});
        spread.writeHead(BuildHead(db, reserve).bytes());
        const std::vector<std::uint64_t> sizes = spread.finish(kBinding);
        for (std::size_t i = 0; i < files.size(); ++i) {
            summary.files.push_back({files[i].fileId, files[i].path, sizes[i]});
        }
    }
    for (const DataFileSummary& file : summary.files) summary.fileBytes += file.bytes;
    return summary;
}

}  // namespace pendrel::testsupport::large
