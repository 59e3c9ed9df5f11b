// pendrel-cli on a database of three files (the test-support writer's sample: a
// primary file and two secondary files with tables and large values spread over all
// three): the files given as several FILEs or with --ndf, in any order, a file
// missing and a file of another database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "cli_runner.h"
#include "tests/support/multi_file_sample.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
namespace ts = testsupport;

class SampleFiles {
public:
    // namesFiles: the primary's catalog also keeps the database's file list and filegroups.
    explicit SampleFiles(ts::CatalogLayout layout = ts::CatalogLayout::Sql2008, bool namesFiles = false) {
        char pattern[] = "/tmp/pendrel-multifile-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        const ts::MultiFileSample sample(layout, {.namesFiles = namesFiles});
        for (const auto& [id, path] : sample.write(dir_)) paths_[id] = path.string();
    }
    ~SampleFiles() { fs::remove_all(dir_); }
    const std::string& operator[](std::uint16_t fileId) const { return paths_.at(fileId); }
    fs::path dir() const { return dir_; }

private:
    fs::path dir_;
    std::map<std::uint16_t, std::string> paths_;
};

TEST(CliMultiFile, ListTakesTheFilesAsFilesOrNdfOptionsInAnyOrder) {
    const SampleFiles files;
    const std::vector<std::vector<std::string>> forms = {
        {"list", files[1], files[3], files[4]},
        {"list", files[4], "--ndf", files[3], files[1]},
        {"list", "--ndf", files[3], "--ndf", files[4], files[1]},
    };
    for (const auto& args : forms) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("dbo.Orders  (24 rows)"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("dbo.Notes  (12 rows)"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("dbo.Local  (1 row)"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(CliMultiFile, AMissingFileIsNamedWithItsTablesAndTheListSaysWhatWasLost) {
    const SampleFiles files;
    const CliResult result = RunCli({"list", files[1], "--ndf", files[3]});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.out.find("dbo.Orders  (24 rows, 8 not recovered, 2 pages unreadable)"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("dbo.Local  (1 row)\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("warning: File id 4 of the database was not given; tables with pages there are "
                              "incomplete: dbo.Orders, dbo.Notes\n"),
              std::string::npos)
        << result.err;
}

// The file list of the primary's catalog: info prints it, and a recovery names each
// data file not given by its logical and physical name, with the tables it cuts short.
TEST(CliMultiFile, InfoListsTheFilesTheCatalogNamesAndAFileNotGivenIsNamedByThem) {
    for (const ts::CatalogLayout layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        const bool is2000 = layout == ts::CatalogLayout::Sql2000;
        SCOPED_TRACE(is2000 ? "2000" : "2008");
        const SampleFiles files(layout, true);
        const CliResult info = RunCli({"info", files[1]});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        // The 2000 list keeps no filegroup.
        const std::string group = is2000 ? "" : ", filegroup 2";
        EXPECT_NE(info.out.find(std::string("Database files:  as the catalog names them\n") +
                                "  file 1   primary data" + (is2000 ? "" : ", filegroup 1") +
                                ": Shop, D:\\data\\shop.mdf\n"
                                "  file 2   log: Shop_log, D:\\data\\shop_log.ldf\n"
                                "  file 3   secondary data" + group + ": Shop_Orders, E:\\data\\shop_3.ndf\n"
                                "  file 4   secondary data" + group + ": Shop_Notes, E:\\data\\shop_4.ndf\n"
                                "  file 5   secondary data" + group + ": Shop_Archive, F:\\archive\\shop_5.ndf\n"),
                  std::string::npos)
            << info.out;
        const CliResult list = RunCli({"list", files[1], "--ndf", files[3]});
        EXPECT_EQ(list.exitCode, 3) << list.err;
        EXPECT_NE(list.err.find("warning: File id 4 (Shop_Notes, E:\\data\\shop_4.ndf) of the database was not given; "
                                "tables with pages there are incomplete: dbo.Orders, dbo.Notes\n"),
                  std::string::npos)
            << list.err;
        EXPECT_NE(list.err.find("warning: File id 5 (Shop_Archive, F:\\archive\\shop_5.ndf) of the database was not "
                                "given; no table was found with pages there\n"),
                  std::string::npos)
            << list.err;
        EXPECT_EQ(list.err.find("File id 2"), std::string::npos) << "the log is never asked for";
    }
}

TEST(CliMultiFile, AFileOfAnotherDatabaseIsRefusedByName) {
    const SampleFiles files;
    // A file whose file header page carries another database's binding id.
    ts::MdfBuilder foreign;
    ts::writeFileHeaderPage(foreign, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 3, 2);
    foreign.writeTo(files.dir() / "foreign.ndf");
    const CliResult result = RunCli({"list", files[1], files[4], (files.dir() / "foreign.ndf").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("foreign.ndf belongs to another database"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(CliMultiFile, ShowExportAndInfoTakeSeveralFiles) {
    const SampleFiles files;
    const CliResult show = RunCli({"show", files[3], files[1], files[4], "dbo.Orders", "--all", "--format", "tsv"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    std::size_t lines = 0;
    for (char c : show.out) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 1 + 24u) << show.out.substr(0, 400);  // heading and every row
    EXPECT_NE(show.out.find("\t" + std::string("customer 23") + "\t"), std::string::npos);

    const fs::path out = files.dir() / "out";
    const CliResult exported = RunCli({"export", files[1], "--ndf", files[3], "--ndf", files[4], "--out", out.string()});
    EXPECT_EQ(exported.exitCode, 0) << exported.err << exported.out;
    EXPECT_TRUE(fs::exists(out / "Data0.sql"));

    const CliResult info = RunCli({"info", files[1], files[3]});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const std::string binding = "Binding id:      8eb2f5a28728a343b3c9183dc6e6aa73\n";
    EXPECT_NE(info.out.find(binding), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(binding, info.out.find(binding) + 1), std::string::npos) << "both files carry it";
    EXPECT_NE(info.out.find("File id:         3\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Kind:            secondary data file"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace pendrel::testing
