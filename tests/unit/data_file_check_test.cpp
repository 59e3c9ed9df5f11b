// Telling a data file from something else: a boot page in its place or one catalog
// page anywhere is enough; zeros, text and a file too short for a boot page are not.
#include "engine/data_file_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/page.h"
#include "scratch_dir.h"
#include "tests/support/database_builder.h"
#include "tests/support/mdf_builder.h"

namespace pendrel {
namespace {

using Bytes = std::vector<char>;

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes GeneratedDatabase(const test::ScratchDir& dir) {
    testsupport::DatabaseBuilder db;
    db.build().writeTo(dir / "db.mdf");
    return ReadBytes(dir / "db.mdf");
}

Bytes Text(std::size_t size) {
    const std::string line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.resize(size);
    return bytes;
}

TEST(DataFileCheck, TellsDataFilesFromOtherFiles) {
    test::ScratchDir dir;
    const Bytes database = GeneratedDatabase(dir);
    ASSERT_GT(database.size(), (kBootPage + 1) * kPageSize);
    const auto bootAt = static_cast<std::ptrdiff_t>(kBootPage * kPageSize);

    // The boot page alone, among zeros: the catalog is gone, yet it is a data file.
    Bytes bootOnly(database.size(), 0);
    std::copy(database.begin() + bootAt, database.begin() + bootAt + static_cast<std::ptrdiff_t>(kPageSize),
              bootOnly.begin() + bootAt);
    // The boot page wiped: the catalog pages still say what the file is.
    Bytes catalogOnly = database;
    std::fill(catalogOnly.begin() + bootAt, catalogOnly.begin() + bootAt + static_cast<std::ptrdiff_t>(kPageSize), 0);
    // A page that looks like a catalog page, but in the wrong place of the file.
    Bytes misplaced(database.size(), 0);
    std::copy(database.begin() + bootAt, database.begin() + bootAt + static_cast<std::ptrdiff_t>(kPageSize),
              misplaced.begin() + bootAt + static_cast<std::ptrdiff_t>(kPageSize));

    const struct {
        const char* name;
        Bytes bytes;
        bool dataFile;
    } cases[] = {
        {"generated database", database, true},
        {"boot page only", bootOnly, true},
        {"catalog without boot page", catalogOnly, true},
        {"zeros", Bytes(database.size(), 0), false},
        {"text", Text(database.size()), false},
        {"short text", Text(3000), false},
        {"empty", Bytes(), false},
        {"boot page out of place", misplaced, false},
    };
    for (const auto& c : cases) {
        const auto file = dir / (std::string(c.name) + ".mdf");
        WriteAll(file, c.bytes);
        EXPECT_EQ(LooksLikeDataFile(file), c.dataFile) << c.name;
    }
    // A file that cannot be read is left to the reading error.
    EXPECT_TRUE(LooksLikeDataFile(dir / "missing.mdf"));
}

}  // namespace
}  // namespace pendrel
