// A full save run (every object as batch files, as 'pendrel-cli export' does) of a
// generated database, beside writing the same number of bytes to a file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <vector>

#include "bench/bench_files.h"
#include "export/save_run.h"
#include "export/save_run_items.h"

namespace {

using namespace pendrel;
using namespace pendrel::bench;

// Bytes of script the last save run of each size wrote: the size of the write limit.
std::map<std::int64_t, std::uint64_t>& ScriptBytes() {
    static std::map<std::int64_t, std::uint64_t> bytes;
    return bytes;
}

void BM_SaveRun(benchmark::State& state) {
    const std::int64_t sizeMb = state.range(0);
    RecoveredForSave recovered(static_cast<std::uint64_t>(sizeMb), static_cast<std::size_t>(state.range(1)));
    CVantorSQLParser& session = recovered.Session();
    const std::vector<SaveItem>& items = recovered.Items();
    const std::filesystem::path out = recovered.Folder() / "out";
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        state.ResumeTiming();
        SaveTarget target;
        target.savingFolder = out;
        const SaveReport report = RunSave(session, target, items);
        benchmark::DoNotOptimize(report.objects.size());
        state.PauseTiming();
        bytes = FolderBytes(out);
        state.ResumeTiming();
    }
    ScriptBytes()[sizeMb] = bytes;
    state.counters["rows_per_s"] = benchmark::Counter(recovered.Rows(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The save run without the disk: every script is a link to /dev/null, so what is left
// is decoding, converting and formatting the rows (the bulk files of large binary
// values are still written). The counter rows_per_s is the rate to compare.
void BM_SaveRunToNull(benchmark::State& state) {
    const std::int64_t sizeMb = state.range(0);
    RecoveredForSave recovered(static_cast<std::uint64_t>(sizeMb), static_cast<std::size_t>(state.range(1)));
    CVantorSQLParser& session = recovered.Session();
    const std::vector<SaveItem>& items = recovered.Items();
    const std::filesystem::path out = recovered.Folder() / "null";
    std::filesystem::create_directories(out);
    // About 3 bytes of script per byte of data file, 2 MiB a data script, and room to spare.
    const std::int64_t dataScripts = sizeMb * 2 + 16;
    for (std::int64_t n = 0; n < dataScripts; ++n) {
        std::filesystem::create_symlink("/dev/null", out / ("Data" + std::to_string(n) + ".sql"));
    }
    std::filesystem::create_symlink("/dev/null", out / "Schema.sql");
    std::filesystem::create_symlink("/dev/null", out / "Object.sql");
    for (auto _ : state) {
        SaveTarget target;
        target.savingFolder = out;
        const SaveReport report = RunSave(session, target, items);
        if (session.Save().dataFileNumber >= dataScripts) state.SkipWithError("more data scripts than links");
        benchmark::DoNotOptimize(report.objects.size());
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (!entry.is_symlink()) std::filesystem::remove(entry.path());
        }
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(recovered.Rows(), benchmark::Counter::kIsIterationInvariantRate);
}

// The limit: the bytes the save run of the same size wrote, in 64 KB writes to one file.
void BM_WriteSameBytes(benchmark::State& state) {
    const std::uint64_t bytes = ScriptBytes()[state.range(0)];
    if (bytes == 0) {
        state.SkipWithError("run BM_SaveRun of the same size first");
        return;
    }
    const std::filesystem::path out = BenchFolder() / "write-limit.bin";
    const std::vector<char> chunk(65536, 'x');
    for (auto _ : state) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (std::uint64_t done = 0; done < bytes; done += chunk.size()) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - done));
            if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    std::filesystem::remove(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The CPU time (and the rows per CPU second) is that of the whole process: the data
// scripts are written on a second thread.
BENCHMARK(BM_SaveRun)
    ->Args({16, 12})
    ->Args({64, 12})
    ->ArgNames({"mb", "tables"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SaveRunToNull)
    ->Args({64, 12})
    ->Args({256, 24})
    ->ArgNames({"mb", "tables"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WriteSameBytes)->Arg(16)->Arg(64)->ArgName("mb")->Unit(benchmark::kMillisecond);

}  // namespace
