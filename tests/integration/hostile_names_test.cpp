// A data file whose names and values are written to break out of their quotes: the
// saved scripts hold them as names and literals, and run only the statements they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "cli_runner.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tsql_text.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Every name carries PWNED where a broken quote would turn it into code.
const std::string kSchema = "sch]ema'; PWNED --\r\n\xD0\xA1\xD1\x85\xD0\xB5\xD0\xBC\xD0\xB0";  // ...Схема
const std::string kTable = "Ta]ble'); PWNED; --\n\xE8\xA1\xA8";                                // ...表
const std::string kColumnA = "co]l'; PWNED --";
const std::string kColumnB = "c\r\nPWNED;]\xCE\xB1";  // ...α
const std::string kUserType = "ty]pe'; PWNED";
const std::string kView = "vi]ew'; PWNED --\r\n";
const std::string kKey = "PK]'; PWNED";
const std::string kDefault = "DF]'; PWNED";
const std::string kCheck = "CK]\r\n'; PWNED --";

// Values with the texts a script runner treats specially at the start of a line.
const std::vector<std::string> kValues = {
    "x'); PWNED; --",
    "first line\r\nGO\r\nPWNED",
    "go 2\r\n  go\r\nPWNED",
    "C:\\folder\\\r\nPWNED",
    "line\r\n:r PWNED\r\n!!PWNED\r\n$(PWNED)",
};

constexpr std::int32_t kSchemaId = 5;
constexpr std::int32_t kTableId = 101;
constexpr std::int32_t kUserTypeId = 300;

void WriteHostileDatabase(const fs::path& file, CatalogLayout layout) {
    DatabaseBuilder::Options options;
    options.layout = layout;
    options.bootVersion = layout == CatalogLayout::Sql2000 ? 539 : 661;
    DatabaseBuilder db(options);
    db.addSchema(kSchemaId, kSchema);
    db.addUserType(UserTypeDef(kUserTypeId, kUserType, sqltype::kVarChar, 40));
    db.addTable(TableDef(kTableId, kTable,
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef(kColumnA, sqltype::kVarChar, 200),
                          ColumnDef(kColumnB, sqltype::kNVarChar, 200), ColumnDef("Typed", sqltype::kVarChar, 40)
                                                                                .ofUserType(kUserTypeId)},
                         kSchemaId));
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        db.addRow(kTableId, {val::int32(static_cast<std::int32_t>(i + 1)), val::varchar(kValues[i]),
                             val::nvarchar(kValues[i]), val::null()});
    }
    db.addKey(KeyDef(201, kKey, kTableId, {1}));
    db.addDefault(ModuleDef(202, kDefault, "D ", "('x'';PWNED')", kTableId, kSchemaId), 2);
    db.addCheck(ModuleDef(203, kCheck, "C ", "([Id]>(0))", kTableId, kSchemaId), 1);
    db.addModule(ModuleDef(204, kView, "V ", "CREATE VIEW v AS SELECT 1 AS one\r\n", 0, kSchemaId));
    db.build().writeTo(file);
}

const std::set<std::string> kHostileNames = {kSchema, kTable, kColumnA, kColumnB, kUserType, kKey, kDefault, kCheck};

// The values of a data batch's SELECT list: pieces joined by + read as one text, a
// bare word (a number, NULL) as it stands.
std::vector<std::string> SelectValues(const std::string& batch) {
    const TsqlParts parts = SplitTsql(batch);
    const std::size_t select = parts.code.find("SELECT ");
    std::vector<std::string> values;
    if (select == std::string::npos) return values;
    // Literals before the SELECT list belong to the names part: skip them.
    std::size_t literal = static_cast<std::size_t>(std::count(parts.code.begin(), parts.code.begin() + select, '\''))
                          / 2;
    std::string value;
    bool quoted = false;
    std::string bare;
    auto finish = [&] {
        values.push_back(quoted ? value : bare);
        value.clear();
        bare.clear();
        quoted = false;
    };
    int depth = 0;
    for (std::size_t i = select + 7; i < parts.code.size(); ++i) {
        const char c = parts.code[i];
        if (c == '\'' && i + 1 < parts.code.size() && parts.code[i + 1] == '\'') {
            value += parts.literals.at(literal++);
            quoted = true;
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            finish();
        } else if (!quoted && !std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
            bare.push_back(c);
        }
    }
    finish();
    return values;
}

// What a piece of a saved script may hold: well-formed batches whose code (outside
// names, literals and comments) never holds a name's payload, and whose names that
// do are exactly the names of the file.
void ExpectOnlyItsStatements(const std::string& script, const std::string& label) {
    for (const std::string& batch : GoBatches(script)) {
        EXPECT_EQ(BatchProblem(batch), std::nullopt) << label << ":\n" << batch;
        const TsqlParts parts = SplitTsql(batch);
        EXPECT_EQ(parts.code.find("PWNED"), std::string::npos) << label << ":\n" << batch;
        EXPECT_EQ(parts.code.find(';'), std::string::npos) << label << ":\n" << batch;
        for (const std::string& name : parts.names) {
            if (name.find("PWNED") == std::string::npos) continue;
            EXPECT_TRUE(kHostileNames.contains(name)) << label << ": " << name;
        }
        // A statement run through EXEC('...') is checked in its turn.
        for (const std::string& literal : parts.literals) {
            if (literal.starts_with("CREATE ")) ExpectOnlyItsStatements(literal, label + " (EXEC)");
        }
    }
}

class HostileNames : public ::testing::TestWithParam<CatalogLayout> {};

TEST_P(HostileNames, ScriptsHoldThemAsNamesAndLiteralsAndRunNothingElse) {
    char pattern[] = "/tmp/pendrel-hostileXXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path file = dir / "hostile.mdf";
    const fs::path out = dir / "out";
    fs::create_directories(out);
    WriteHostileDatabase(file, GetParam());
    const CliResult run = RunCli({"export", file.string(), "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::map<std::string, std::string> scripts;
    for (const char* name : {"Schema.sql", "Data0.sql", "Object.sql"}) {
        const std::optional<std::string> script = ReadScript(out / name);
        ASSERT_TRUE(script) << name;
        scripts[name] = *script;
        ExpectOnlyItsStatements(*script, name);
    }

    // The table and its columns are created and filled under their own names.
    const TsqlParts schema = SplitTsql(scripts["Schema.sql"]);
    for (const std::string& name : {kTable, kColumnA, kColumnB}) {
        EXPECT_NE(std::find(schema.names.begin(), schema.names.end(), name), schema.names.end()) << name;
    }
    if (GetParam() != CatalogLayout::Sql2000) {
        EXPECT_NE(std::find(schema.names.begin(), schema.names.end(), kSchema), schema.names.end());
        EXPECT_NE(std::find(schema.literals.begin(), schema.literals.end(), kSchema), schema.literals.end());
    }
    const TsqlParts objects = SplitTsql(scripts["Object.sql"]);
    for (const std::string& name : {kUserType, kKey, kDefault, kCheck}) {
        EXPECT_NE(std::find(objects.names.begin(), objects.names.end(), name), objects.names.end()) << name;
    }

    // Every row comes back with its values exactly, one batch each.
    const std::vector<std::string> batches = GoBatches(scripts["Data0.sql"]);
    ASSERT_EQ(batches.size(), kValues.size());
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const TsqlParts parts = SplitTsql(batches[i]);
        // One INSERT ... SELECT of one row: names and literals only where they belong.
        const std::string code = std::regex_replace(parts.code, std::regex(R"(\s+)"), " ");
        static const std::regex oneInsert(R"(^ ?INSERT INTO (\[\]\.)?\[\]\( \[\](, \[\]){3} \) SELECT [^;]*$)");
        EXPECT_TRUE(std::regex_match(code, oneInsert)) << code;
        EXPECT_EQ(SelectValues(batches[i]),
                  (std::vector<std::string>{std::to_string(i + 1), kValues[i], kValues[i], "NULL"}));
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostileNames, ::testing::Values(CatalogLayout::Sql2000, CatalogLayout::Sql2008),
                         [](const auto& layout) { return layout.param == CatalogLayout::Sql2000 ? "Sql2000" : "Sql2008"; });

}  // namespace
}  // namespace pendrel::testing
