// pendrel-cli show with objects that are not tables: the script as the pane shows
// it, under every name form, and clear failures for unknown and ambiguous names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cli_runner.h"
#include "tests/support/database_builder.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::ColumnDef;
using testsupport::DatabaseBuilder;
using testsupport::KeyDef;
using testsupport::ModuleDef;
using testsupport::TableDef;

TEST(CliShowObject, PrintsTheSampleScriptsUnderEveryNameForm) {
    const std::string pk =
        "ALTER TABLE [dbo].[Customers] WITH NOCHECK ADD CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED \n(\n\t"
        "[CustomerId] ASC \n)\n";
    const std::string check =
        "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [CK_Orders_Quantity] CHECK ([Quantity]>(0))\n";
    const std::string tableDefault =
        "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [DF_Orders_Quantity] default ((1)) FOR [Quantity]\n";
    const struct {
        const char* object;
        std::string expected;
    } cases[] = {
        {"dbo.vActiveCustomers",
         "CREATE VIEW dbo.vActiveCustomers\nAS\nSELECT CustomerId, Name, City FROM dbo.Customers WHERE IsActive = 1\n"},
        {"PhoneNumber", "CREATE TYPE [dbo].[PhoneNumber] FROM varchar(20) \n"},
        {"dbo.Customers/dbo.PK_Customers", pk},
        {"dbo.Customers/PK_Customers", pk},
        {"dbo.PK_Customers", pk},
        {"PK_Customers", pk},
        {"dbo.Orders/dbo.CK_Orders_Quantity", check},
        {"dbo.Orders/DF_Orders_Quantity", tableDefault},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli({"show", PENDREL_SAMPLE, c.object});
        EXPECT_EQ(result.exitCode, 0) << c.object << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << c.object;
    }
}

TEST(CliShowObject, UnknownNamesAndTableOptionsAreRefused) {
    const struct {
        const char* object;
        std::vector<std::string> options;
        int exitCode;
        const char* message;
    } cases[] = {
        {"dbo.vNothing", {}, 1, "run 'pendrel-cli list "},
        {"dbo.Orders/PK_Customers", {}, 1, "no object named 'dbo.Orders/PK_Customers'"},
        {"vActiveCustomers", {}, 1, "no object named"},  // views keep their owner
        {"dbo.vActiveCustomers", {"--page", "2"}, 2, "apply to tables"},
        {"PhoneNumber", {"--all"}, 2, "apply to tables"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(PENDREL_SAMPLE);
        args.push_back(c.object);
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.object;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.object << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.object;
    }
}

// Two tables with a check of the same name: the name alone is ambiguous, TABLE/NAME is not.
TEST(CliShowObject, AmbiguousNamesListTheCandidates) {
    const fs::path dir = fs::temp_directory_path() / ("pendrel-show-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DatabaseBuilder db;
    db.addTable(TableDef(100, "A", {ColumnDef("x", testsupport::sqltype::kInt)}));
    db.addTable(TableDef(101, "B", {ColumnDef("y", testsupport::sqltype::kInt)}));
    db.addCheck(ModuleDef(200, "CK", "C ", "([x]>(0))", 100), 1);
    db.addCheck(ModuleDef(201, "CK", "C ", "([y]<(9))", 101), 1);
    db.build().writeTo(dir / "twice.mdf");
    const std::string file = (dir / "twice.mdf").string();

    const CliResult ambiguous = RunCli({"show", file, "dbo.CK"});
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_NE(ambiguous.err.find("more than one object"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("dbo.A/dbo.CK"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("dbo.B/dbo.CK"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("pendrel-cli list"), std::string::npos) << ambiguous.err;

    const CliResult chosen = RunCli({"show", file, "dbo.B/CK"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "ALTER TABLE [dbo].[B] WITH NOCHECK ADD CONSTRAINT [CK] CHECK ([y]<(9))\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pendrel::testing
