// The record preview of a big table: its first list page (500 rows) and the next
// one, beside reading the data pages that hold those rows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/bench_files.h"
#include "platform/file64.h"

namespace {

using namespace pendrel;
using namespace pendrel::bench;

constexpr char16_t kTable[] = u"dbo.Orders_0";

// A record list that only counts its rows.
class CountingList : public IRecordListSink {
public:
    void ShowRecords() override { rows_ = 0; }
    void AddColumn(std::u16string_view) override {}
    void AddRow(std::vector<std::u16string> cells) override {
        benchmark::DoNotOptimize(cells.data());
        ++rows_;
    }
    std::size_t RowCount() const override { return rows_; }
    void Clear() { rows_ = 0; }

private:
    std::size_t rows_ = 0;
};

BenchSession& ParsedSession(std::int64_t sizeMb) {
    static std::map<std::int64_t, std::unique_ptr<BenchSession>> sessions;
    auto& session = sessions[sizeMb];
    if (!session) {
        session = std::make_unique<BenchSession>();
        session->Recover(LargeDatabase(static_cast<std::uint64_t>(sizeMb), 12));
    }
    return *session;
}

void BM_PreviewFirstListPage(benchmark::State& state) {
    CVantorSQLParser& session = ParsedSession(state.range(0)).Session();
    CountingList list;
    for (auto _ : state) {
        session.ShowObject(kTable, &list, nullptr, ObjectKind::Table, u"", false);
        if (list.RowCount() != kPreviewPageRows) state.SkipWithError("the list page is not full");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPreviewPageRows));
}

// Each iteration moves one list page further into the table, from the start again at its end.
void BM_PreviewNextListPage(benchmark::State& state) {
    CVantorSQLParser& session = ParsedSession(state.range(0)).Session();
    CountingList list;
    session.ShowObject(kTable, &list, nullptr, ObjectKind::Table, u"", false);
    for (auto _ : state) {
        if (!session.SelectPreviewPage(CVantorSQLParser::PageMove::Next)) {
            state.PauseTiming();
            session.ShowObject(kTable, &list, nullptr, ObjectKind::Table, u"", false);
            session.SelectPreviewPage(CVantorSQLParser::PageMove::Next);
            state.ResumeTiming();
        }
        list.Clear();
        session.LoadPage(&list, true);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPreviewPageRows));
}

// The limit: the data pages of one list page (500 rows, about 60 to a page) read with
// one 8 KB read each, as the preview fetches them.
void BM_ReadListPageData(benchmark::State& state) {
    CVantorSQLParser& session = ParsedSession(state.range(0)).Session();
    const std::uint32_t objectId = session.LookupObjectId(kTable).value_or(0);
    CSysTableReader layout;
    layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(objectId)));
    std::vector<std::uint32_t> pages;
    for (const PageMapEntry& entry : session.PageMap()) {
        if (pages.size() == 10) break;
        if (session.PageBelongsToTable(entry, objectId, layout)) pages.push_back(entry.pageNumber);
    }
    CFile64 file;
    file.Open(session.SourcePath(), CFile64::OpenMode::ReadExisting);
    PageBuffer buffer{};
    for (auto _ : state) {
        for (const std::uint32_t page : pages) {
            file.Seek(static_cast<std::uint64_t>(page) * kPageSize);
            benchmark::DoNotOptimize(file.Read(static_cast<std::uint32_t>(kPageSize), buffer.data()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPreviewPageRows));
}

BENCHMARK(BM_PreviewFirstListPage)->Arg(16)->Arg(64)->Arg(256)->ArgName("mb")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewNextListPage)->Arg(16)->Arg(64)->Arg(256)->ArgName("mb")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadListPageData)->Arg(16)->Arg(64)->Arg(256)->ArgName("mb")->Unit(benchmark::kMillisecond);

}  // namespace
