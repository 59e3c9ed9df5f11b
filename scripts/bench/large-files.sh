#!/usr/bin/env bash
# Large-file measurements with the built programs: for each generated file, the scan
# (Standard and Advanced) beside a plain sequential read, and a full save run beside
# writing the same number of bytes, with peak memory (RSS high-water) of each run; then
# the same save and write until the bytes are on disk (the save followed by sync, the
# plain writer with fdatasync) and their ratio, which goes to stderr beside its goal.
# Timings are medians of PENDREL_BENCH_REPEAT runs (default 3); page cache warm.
# usage: large-files.sh BUILD_DIR DATA_DIR
# Environment: PENDREL_BENCH_SIZES (MB, default "256 512 1024"), PENDREL_BENCH_TABLES
# (default 24), PENDREL_BENCH_TABLE_COUNTS (table counts tried at the first size,
# default "6 96"), PENDREL_BENCH_REPEAT.
set -euo pipefail
build=$1 data=$2
sizes=${PENDREL_BENCH_SIZES:-256 512 1024}
tables=${PENDREL_BENCH_TABLES:-24}
table_counts=${PENDREL_BENCH_TABLE_COUNTS:-6 96}
repeat=${PENDREL_BENCH_REPEAT:-3}
cli=$build/pendrel-cli
mkdir -p "$data"

# Runs the command $repeat times, each after emptying the output folder; prints
# "median_seconds peak_rss_kb" (the largest RSS high-water of the runs).
measure() {
    local times=() rss=0 line
    for _ in $(seq "$repeat"); do
        rm -rf "$data/out" "$data/write-limit.bin" && mkdir "$data/out"
        line=$(/usr/bin/time -f "%e %M" -o /dev/stdout "$@" 2> /dev/null | tail -1)
        times+=("${line% *}")
        (( ${line#* } > rss )) && rss=${line#* }
    done
    printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (repeat + 1) / 2 ))p")" "$rss"
}

printf 'mb\ttables\trows\tread_s\tscan_std_s\tscan_std_rss_kb\tscan_adv_s\tscan_adv_rss_kb\tsave_std_s\tsave_std_rss_kb\tsave_adv_s\tsave_adv_rss_kb\tscript_bytes\twrite_s\tsave_sync_s\twrite_sync_s\n'
run_one() {
    local mb=$1 count=$2 file="$data/large-$1mb-$2t.mdf"
    local rows
    rows=$("$build/pendrel-make-large" "$file" --size-mb "$mb" --tables "$count" | awk '$1 == "total" {print $2}')
    read -r read_s _ < <(measure dd if="$file" of=/dev/null bs=65536 status=none)
    read -r scan_std scan_std_rss < <(measure "$cli" list "$file" --scan standard)
    read -r scan_adv scan_adv_rss < <(measure "$cli" list "$file" --scan advanced)
    read -r save_std save_std_rss < <(measure "$cli" export "$file" --scan standard --out "$data/out")
    read -r save_adv save_adv_rss < <(measure "$cli" export "$file" --scan advanced --out "$data/out")
    local bytes
    bytes=$(du -sb "$data/out" | cut -f1)
    read -r write_s _ < <(measure dd if=/dev/zero of="$data/write-limit.bin" bs=65536 \
        count=$(( (bytes + 65535) / 65536 )) status=none)
    # Until on disk: dirty pages of earlier runs are written out first.
    sync
    read -r save_sync _ < <(measure bash -c '"$1" export "$2" --scan standard --out "$3" > /dev/null && sync' _ \
        "$cli" "$file" "$data/out")
    read -r write_sync _ < <(measure dd if=/dev/zero of="$data/write-limit.bin" bs=65536 \
        count=$(( (bytes + 65535) / 65536 )) conv=fdatasync status=none)
    rm -rf "$data/out" "$data/write-limit.bin" "$file"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$mb" "$count" "$rows" "$read_s" \
        "$scan_std" "$scan_std_rss" "$scan_adv" "$scan_adv_rss" "$save_std" "$save_std_rss" "$save_adv" \
        "$save_adv_rss" "$bytes" "$write_s" "$save_sync" "$write_sync"
    awk -v mb="$mb" -v t="$count" -v rows="$rows" -v save="$save_std" -v ss="$save_sync" -v ws="$write_sync" \
        -v rss="$save_std_rss" -v adv="$scan_adv" -v std="$scan_std" 'BEGIN {
        printf "%s MB, %s tables: save+sync %.1f s / write+fdatasync %.1f s = %.2fx (goal <= 1.5x); ", mb, t, ss, ws, ss / ws
        printf "%.0f k rows/s into the page cache; save peak RSS %.1f MB (goal flat, < 64 MB); ", rows / save / 1000, rss / 1024
        printf "Advanced scan %.2fx the Standard one (goal <= 2x)\n", adv / std }' >&2
}

for mb in $sizes; do run_one "$mb" "$tables"; done
first=${sizes%% *}
for count in $table_counts; do run_one "$first" "$count"; done
