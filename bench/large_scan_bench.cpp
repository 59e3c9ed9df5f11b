// The scan of generated databases in both modes, beside a plain sequential read of
// the same file, as the file and the table count grow.
#include <benchmark/benchmark.h>

#include "bench/bench_files.h"

namespace {

using pendrel::ScanMode;
using namespace pendrel::bench;

void SetFileBytes(benchmark::State& state, const std::filesystem::path& file) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

// The limit: every byte of the file read once, in 64 KB reads.
void BM_LargeSequentialRead(benchmark::State& state) {
    const auto& file = LargeDatabase(static_cast<std::uint64_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(file));
    SetFileBytes(state, file);
}

// Parse: scan, catalog digest and column layout files. range(2): 0 Standard, 1 Advanced.
void BM_LargeScan(benchmark::State& state) {
    const auto& file = LargeDatabase(static_cast<std::uint64_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const ScanMode mode = state.range(2) == 0 ? ScanMode::Standard : ScanMode::Advanced;
    for (auto _ : state) {
        BenchSession session(mode);
        session.Recover(file);
        benchmark::DoNotOptimize(session.Session().PageMap().size());
    }
    SetFileBytes(state, file);
}

// File size in MB, table count.
void FileSizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t mb : {16, 64, 256}) b->Args({mb, 12});
    for (const std::int64_t tables : {3, 48}) b->Args({64, tables});
}

void ScanSizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t mode : {0, 1}) {
        for (const std::int64_t mb : {16, 64, 256}) b->Args({mb, 12, mode});
        for (const std::int64_t tables : {3, 48}) b->Args({64, tables, mode});
    }
}

BENCHMARK(BM_LargeSequentialRead)->Apply(FileSizes)->ArgNames({"mb", "tables"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeScan)->Apply(ScanSizes)->ArgNames({"mb", "tables", "advanced"})->Unit(benchmark::kMillisecond);

}  // namespace
