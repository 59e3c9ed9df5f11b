// Values through pendrel-cli on a generated file: show's exchange formats keep NULL
// apart from a stored text "NULL" and give dates in ISO 8601, floats that read back
// and binary values as 0x...; the data script writes the same values as literals that load back exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli_runner.h"
#include "tsql_text.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr std::int32_t kTableId = 101;

class ValuesFile {
public:
    ValuesFile() : dir_(fs::temp_directory_path() / ("pendrel-values-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        DatabaseBuilder::Options options;
        options.layout = CatalogLayout::Sql2008;
        options.bootVersion = 661;
        DatabaseBuilder db(options);
        db.addTable(TableDef(kTableId, "T",
                             {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Name", sqltype::kVarChar, 20),
                              ColumnDef("Made", sqltype::kDateTime), ColumnDef("Ratio", sqltype::kFloat),
                              ColumnDef("V", sqltype::kSqlVariant, 8016), ColumnDef("B", sqltype::kVarBinary, 8)}));
        // 299 ticks: the last 1/300 s of the second, which the server prints as .997.
        db.addRow(kTableId, {val::int32(1), val::varchar("NULL"), val::datetime(2005, 1, 31, 16, 39, 59, 299),
                             val::float64(1e-7), val::raw({56, 1, 42, 0, 0, 0}), val::raw({0x00, 0xAB, 0x10})});
        db.addRow(kTableId,
                  {val::int32(2), val::null(), val::null(), val::float64(3.141592653589793), val::null(), val::null()});
        db.build().writeTo(file());
    }
    ~ValuesFile() { fs::remove_all(dir_); }
    ValuesFile(const ValuesFile&) = delete;
    ValuesFile& operator=(const ValuesFile&) = delete;

    fs::path file() const { return dir_ / "values.mdf"; }
    fs::path out() const { return dir_ / "out"; }

private:
    fs::path dir_;
};

TEST(CliValues, ShowFormatsKeepNullApartAndEveryDigit) {
    const ValuesFile values;
    const std::string file = values.file().string();
    struct Case {
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"json",
         "{\"Id\": \"1\", \"Name\": \"NULL\", \"Made\": \"2005-01-31T16:39:59.997\", \"Ratio\": \"1e-07\", \"V\": \"42\", "
         "\"B\": \"0x00AB10\"}\n"
         "{\"Id\": \"2\", \"Name\": null, \"Made\": null, \"Ratio\": \"3.141592653589793\", \"V\": null, \"B\": null}\n"},
        {"csv",
         "Id,Name,Made,Ratio,V,B\r\n1,NULL,2005-01-31T16:39:59.997,1e-07,42,0x00AB10\r\n2,,,3.141592653589793,,\r\n"},
        {"tsv", "Id\tName\tMade\tRatio\tV\tB\n1\tNULL\t2005-01-31T16:39:59.997\t1e-07\t42\t0x00AB10\n"
                "2\t\\N\t\\N\t3.141592653589793\t\\N\t\\N\n"},
    };
    for (const Case& c : cases) {
        const CliResult shown = RunCli({"show", "--format", c.format, file, "dbo.T"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.out, c.expected) << c.format;
    }
    // The table format shows dates with a blank and keeps the milliseconds.
    const CliResult table = RunCli({"show", file, "dbo.T"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("2005-01-31 16:39:59.997"), std::string::npos) << table.out;
}

TEST(CliValues, DataScriptLiteralsLoadBackExactly) {
    const ValuesFile values;
    fs::create_directories(values.out());
    const CliResult run = RunCli({"export", values.file().string(), "--out", values.out().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Errors logged: 0"), std::string::npos) << run.out;
    const std::optional<std::string> data = ReadScript(values.out() / "Data0.sql");
    ASSERT_TRUE(data);
    EXPECT_NE(data->find("SELECT 1, 'NULL', '2005-01-31T16:39:59.997', 1e-07, CAST(42 AS int), 0x00AB10\r\n"),
              std::string::npos)
        << *data;
    EXPECT_NE(data->find("SELECT 2, NULL, NULL, 3.141592653589793, NULL, NULL\r\n"), std::string::npos) << *data;
}

// Large binary values (an image behind a text pointer, a varbinary(max) behind an
// in-row root) are printed as their whole bytes by show's exact formats; the table
// format keeps its placeholder.
TEST(CliValues, ShowPrintsLargeBinaryValuesWhole) {
    const fs::path dir = fs::temp_directory_path() / ("pendrel-large-bin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DatabaseBuilder::Options options;
    options.layout = CatalogLayout::Sql2008;
    options.bootVersion = 661;
    DatabaseBuilder db(options);
    db.addTable(TableDef(kTableId, "T",
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Pic", sqltype::kImage),
                          ColumnDef("Blob", sqltype::kVarBinary, -1)}));
    Bytes picture(9000);
    for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<std::uint8_t>(k * 7 + 1);
    db.addRow(kTableId, {val::int32(1), val::image(picture), LargeValue{Bytes{0xDE, 0xAD, 0x00, 0xBE}}});
    const fs::path file = dir / "large.mdf";
    db.build().writeTo(file);

    std::string pictureHex = "0x";
    for (std::uint8_t byte : picture) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        pictureHex += kDigits[byte >> 4];
        pictureHex += kDigits[byte & 15];
    }
    const CliResult json = RunCli({"show", "--format", "json", file.string(), "dbo.T"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "{\"Id\": \"1\", \"Pic\": \"" + pictureHex + "\", \"Blob\": \"0xDEAD00BE\"}\n");
    const CliResult csv = RunCli({"show", "--format", "csv", file.string(), "dbo.T"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, "Id,Pic,Blob\r\n1," + pictureHex + ",0xDEAD00BE\r\n");
    const CliResult table = RunCli({"show", file.string(), "dbo.T"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out.find("invalid"), std::string::npos) << table.out;
    fs::remove_all(dir);
}

// A 2012 file whose table got two NOT NULL columns with defaults after its first row;
// the catalog keeps each default as a sql_variant for the rows written earlier (built
// from public descriptions: no corpus file has such a column). One default does not
// suit its column (a varchar for an int): that value is NULL in show, and export
// counts it, logs it and ends with exit status 3.
TEST(CliValues, RowsFromBeforeAnAddedColumnShowItsDefault) {
    const fs::path dir = fs::temp_directory_path() / ("pendrel-added-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DatabaseBuilder::Options options;
    options.layout = CatalogLayout::Sql2008;
    options.bootVersion = 706;
    DatabaseBuilder db(options);
    db.addTable(TableDef(kTableId, "T",
                         {ColumnDef("Id", sqltype::kInt).notNull(),
                          ColumnDef("Flag", sqltype::kInt).addedWithDefault({sqltype::kInt, 1, 5, 0, 0, 0}),
                          ColumnDef("Odd", sqltype::kInt).addedWithDefault({sqltype::kVarChar, 1, 4, 0, 8, 0xD0, 0, 52, '5'})}));
    db.addRow(kTableId, {val::int32(1)});
    db.addRow(kTableId, {val::int32(2), val::int32(6), val::int32(7)});
    const fs::path file = dir / "added.mdf";
    db.build().writeTo(file);

    const CliResult shown = RunCli({"show", "--format", "json", file.string(), "dbo.T"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "{\"Id\": \"1\", \"Flag\": \"5\", \"Odd\": null}\n{\"Id\": \"2\", \"Flag\": \"6\", \"Odd\": \"7\"}\n");

    const CliResult run = RunCli({"export", file.string(), "--out", (dir / "out").string()});
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    const std::optional<std::string> data = ReadScript(dir / "out" / "Data0.sql");
    ASSERT_TRUE(data);
    EXPECT_NE(data->find("SELECT 1, 5, NULL\r\n"), std::string::npos) << *data;
    EXPECT_NE(data->find("SELECT 2, 6, 7\r\n"), std::string::npos) << *data;
    EXPECT_NE(run.out.find("Column [Odd]: 1 value could not be decoded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("dbo.T: 2 rows, 1 value not decodable"), std::string::npos) << run.out;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pendrel::testing
