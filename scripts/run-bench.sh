#!/usr/bin/env bash
# Installs what is missing, builds Release into build-bench/, runs the benchmark suites
# (bench/, on generated files of up to 256 MB) and the large-file measurements
# (scripts/bench/large-files.sh). Results: build-bench/results/. Generated files live in
# build-bench/bench-data/ and are removed at the end.
# Environment: PENDREL_BENCH_SIZES, PENDREL_BENCH_TABLES, PENDREL_BENCH_TABLE_COUNTS,
# PENDREL_BENCH_FILES, PENDREL_BENCH_REPEAT (see scripts/bench/large-files.sh); PENDREL_BENCH_FILTER (a
# benchmark filter, default all); PENDREL_JOBS (build jobs, default nproc).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PENDREL_PACKAGES+=(time coreutils)
pendrel_install_packages

build=$PENDREL_ROOT/build-bench
# -O2: GCC 12 reports false -Wrestrict and -Warray-bounds warnings in the standard
# library at -O3, which -Werror turns into errors.
cmake -S "$PENDREL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DPENDREL_BUILD_TESTS=OFF -DPENDREL_BUILD_UI=OFF -DPENDREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${PENDREL_JOBS:-$(nproc)}" --target pendrel-bench pendrel-cli pendrel-make-large pendrel-grow-file

results=$build/results
data=$build/bench-data
mkdir -p "$results" "$data"
trap 'rm -rf "$data"' EXIT
{
    echo "nproc: $(nproc)"
    grep -m1 "model name" /proc/cpuinfo
    grep MemTotal /proc/meminfo
    df -h "$build" | tail -1
    uptime
} > "$results/machine.txt"
cat "$results/machine.txt"

echo "== benchmark suites"
PENDREL_BENCH_DIR=$data "$build/bench/pendrel-bench" --benchmark_filter="${PENDREL_BENCH_FILTER:-.}" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/bench.json" --benchmark_out_format=json | tee "$results/bench.txt"
rm -rf "${data:?}"/*

echo "== large files"
bash "$PENDREL_ROOT/scripts/bench/large-files.sh" "$build" "$data" | tee "$results/large-files.tsv"
