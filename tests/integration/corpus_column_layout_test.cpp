// Column layouts of the real corpus: every user table of every file gets a layout file
// with one column per column-catalog row of the table, and from 2005 on the allocation
// unit that holds its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

#include "cli_runner.h"
#include "corpus_session.h"
#include "convert/utf.h"
#include "engine/recovery_session.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

class CorpusColumnLayout : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusColumnLayout, EveryUserTableHasItsColumnsInALayoutFile) {
    const CorpusEntry& entry = GetParam();
    TempOwner owner;
    ASSERT_FALSE(owner.TemporaryFolder().empty());
    CVantorSQLParser session;
    session.version = CorpusVersion(entry.versionNumber);
    session.owner = &owner;
    ASSERT_TRUE(session.Parse(CorpusDir() / entry.fileName)) << ToUtf8(session.ErrorText());

    const bool is2000 = session.IsSql2000();
    const CSysTableReader* columns = session.Catalog().ByName(is2000 ? u"SysColumns" : u"SysColPars");
    ASSERT_NE(columns, nullptr);
    std::unordered_map<std::int32_t, std::size_t> columnRows;
    for (std::size_t row = 0; row < columns->RowCount(); ++row) ++columnRows[columns->GetInt32(row, u"id")];

    const CFileManager files = session.Files();
    int tables = 0;
    for (const CatalogObject& object : session.Results().objects) {
        if (object.type != "U " || object.shipped) continue;
        ++tables;
        const auto id = static_cast<std::int32_t>(object.id);
        SCOPED_TRACE(ToUtf8(object.name));
        CSysTableReader layout;
        ASSERT_TRUE(layout.LoadColumnLayout(files.ColumnLayoutPath(id)));
        EXPECT_EQ(layout.Columns().size(), columnRows[id]);
        EXPECT_GT(layout.Columns().size(), 0u);
        if (!is2000) {
            EXPECT_NE(layout.AllocationUnitId(), 0u);
        }
    }
    RecordProperty("user_tables", tables);
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.size() - 4);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusColumnLayout, ::testing::ValuesIn(CorpusManifest()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusColumnLayout);

TEST(CorpusColumnLayoutPresence, EveryListedFileIsThere) {
    const std::vector<CorpusEntry> entries = CorpusManifest();
    if (entries.empty()) GTEST_SKIP() << "corpus folder absent; corpus column layouts not checked";
    for (const CorpusEntry& entry : entries) EXPECT_TRUE(fs::is_regular_file(CorpusDir() / entry.fileName)) << entry.fileName;
}

}  // namespace
}  // namespace pendrel::testing
