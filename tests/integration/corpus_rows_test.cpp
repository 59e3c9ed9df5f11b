// Rows of the real corpus: every user table yields as many rows as its catalog
// row count, with the same values in both scan modes.
#include <gtest/gtest.h>

#include "convert/utf.h"
#include "corpus_session.h"
#include "engine/display_sinks.h"

namespace pendrel::testing {
namespace {

class RowCollector : public IRecordListSink {
public:
    void ShowRecords() override {}
    void AddColumn(std::u16string_view) override {}
    void AddRow(std::vector<std::u16string> cells) override { page.push_back(std::move(cells)); }
    std::size_t RowCount() const override { return page.size(); }
    std::vector<std::vector<std::u16string>> page;
};

using TableRows = std::map<std::u16string, std::vector<std::vector<std::u16string>>>;

// Every row of every user table, through the record preview's list pages.
TableRows RecoverRows(const CorpusEntry& entry, ScanMode mode, std::map<std::u16string, std::uint64_t>& catalogCounts) {
    TempOwner owner;
    CVantorSQLParser session;
    session.version = CorpusVersion(entry.versionNumber);
    session.scanMode = mode;
    session.owner = &owner;
    TableRows tables;
    if (!session.Parse(CorpusDir() / entry.fileName)) {
        ADD_FAILURE() << entry.fileName << ": " << ToUtf8(session.ErrorText());
        return tables;
    }
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);
    const CatalogResults& results = session.Results();
    for (const CatalogObject& object : results.objects) {
        if (object.type != "U " || object.shipped || object.name == u"dtproperties") continue;
        const std::u16string name = results.QualifiedName(object);
        auto count = results.rowCounts.find(object.id);
        catalogCounts[name] = count == results.rowCounts.end() ? 0 : count->second;
        RowCollector list;
        auto& rows = tables[name];
        session.ShowObject(name, &list, nullptr, ObjectKind::Table, u"", false);
        while (true) {
            rows.insert(rows.end(), list.page.begin(), list.page.end());
            list.page.clear();
            if (!session.Preview().hasMore || !session.SelectPreviewPage(CVantorSQLParser::PageMove::Next)) break;
            session.LoadPage(&list, true);
        }
    }
    return tables;
}

class CorpusRows : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusRows, EveryTableYieldsItsCatalogRowCountInBothScanModes) {
    std::map<std::u16string, std::uint64_t> counts;
    const TableRows standard = RecoverRows(GetParam(), ScanMode::Standard, counts);
    for (const auto& [table, rows] : standard) {
        EXPECT_EQ(rows.size(), counts[table]) << ToUtf8(table);
    }
    std::map<std::u16string, std::uint64_t> advancedCounts;
    const TableRows advanced = RecoverRows(GetParam(), ScanMode::Advanced, advancedCounts);
    EXPECT_TRUE(standard == advanced) << "the two scan modes recovered different rows";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRows, ::testing::ValuesIn(CorpusManifest()),
                         [](const ::testing::TestParamInfo<CorpusEntry>& param) {
                             std::string name = param.param.fileName.substr(0, param.param.fileName.size() - 4);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRows);

}  // namespace
}  // namespace pendrel::testing
