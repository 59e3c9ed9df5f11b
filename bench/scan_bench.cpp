// The catalog scan beside a plain sequential read of the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <vector>

#include "engine/recovery_session.h"
#include "bench/bench_files.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"

namespace {

using pendrel::CVantorSQLParser;
using pendrel::SqlVersion;
namespace ts = pendrel::testsupport;

// A 2008-layout file with one table of `rows` rows of mixed types.
const std::filesystem::path& GeneratedFile(int rows) {
    static std::map<int, std::filesystem::path> files;
    auto& path = files[rows];
    if (!path.empty()) return path;
    ts::DatabaseBuilder db;
    db.addSchema(1, "dbo");
    db.addTable(ts::TableDef(1000, "Wide",
                         {ts::ColumnDef("Id", 56).notNull(), ts::ColumnDef("Name", 231, 100), ts::ColumnDef("Price", 60),
                          ts::ColumnDef("Note", 167, 200)}));
    for (int i = 0; i < rows; ++i) {
        db.addRow(1000, {ts::val::int32(i), ts::val::nvarchar("row name " + std::to_string(i)), ts::val::money(i * 125),
                         ts::val::varchar("a note of some length for row " + std::to_string(i))});
    }
    path = std::filesystem::temp_directory_path() / ("pendrel-bench-" + std::to_string(rows) + ".mdf");
    db.build().writeTo(path);
    return path;
}

void SetBytes(benchmark::State& state, const std::filesystem::path& file) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void BM_SequentialRead(benchmark::State& state) {
    const auto& file = GeneratedFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pendrel::bench::ReadWholeFile(file));
    SetBytes(state, file);
}

void BM_Scan(benchmark::State& state) {
    const auto& file = GeneratedFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CVantorSQLParser session;
        session.version = SqlVersion::Sql2008;
        benchmark::DoNotOptimize(session.Parse(file));
    }
    SetBytes(state, file);
}

BENCHMARK(BM_SequentialRead)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
