// The same full save run as BM_SaveRun in each output format of the format list (the
// T-SQL scripts, CSV files, a SQLite database, the bulk-load set), with rows/s and the
// MB each one writes; the format argument is the format's place in SaveFormats().
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_files.h"
#include "engine/object_tree.h"
#include "export/row_sink.h"
#include "export/save_format.h"
#include "export/save_run.h"

namespace {

using namespace pendrel;
using namespace pendrel::bench;

// An empty output folder and the format's output into it; nothing for the scripts.
std::unique_ptr<ISaveSink> FreshOutput(const SaveFormat& format, const std::filesystem::path& out) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    if (format.IsScripts()) return nullptr;
    return format.makeSink(format.target == SaveFormatTarget::NewFile ? out / "saved.db" : out);
}

std::vector<std::int64_t> FormatPlaces() {
    std::vector<std::int64_t> places;
    for (std::size_t k = 0; k < SaveFormats().size(); ++k) places.push_back(static_cast<std::int64_t>(k));
    return places;
}

void BM_SaveFormat(benchmark::State& state) {
    const std::int64_t sizeMb = state.range(0);
    const SaveFormat& format = SaveFormats()[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(std::string(format.name));
    constexpr std::size_t kTables = 12;
    RecoveredForSave recovered(static_cast<std::uint64_t>(sizeMb), kTables);
    CVantorSQLParser& session = recovered.Session();
    std::vector<SaveItem>& items = recovered.Items();
    KeepItemsTheFormatSaves(format, items);
    const std::filesystem::path out = recovered.Folder() / "out";
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ISaveSink> sink = FreshOutput(format, out);
        state.ResumeTiming();
        SaveTarget target;
        target.savingFolder = out;
        target.sink = sink.get();
        const SaveReport report = RunSave(session, target, items);
        if (!report.outputErrors.empty()) state.SkipWithError(report.outputErrors.front().c_str());
        sink.reset();
        state.PauseTiming();
        bytes = FolderBytes(out);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(recovered.Rows(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_SaveFormat)
    ->ArgsProduct({{16}, FormatPlaces()})
    ->ArgNames({"mb", "format"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
