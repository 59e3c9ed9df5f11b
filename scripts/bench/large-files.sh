#!/usr/bin/env bash
# Large-file measurements with the built programs: for each generated file, the scan
# (Standard and Advanced) beside a plain sequential read, and a full save run beside
# writing the same number of bytes, with peak memory (RSS high-water) of each run; then
# the same save and write until the bytes are on disk (the save followed by sync, the
# plain writer with fdatasync) and their ratio, which goes to stderr beside its goal.
# Timings are medians of PENDREL_BENCH_REPEAT runs (default 3); page cache warm.
# Each size is also generated spread over several data files (a primary file and
# secondary files, pages alternating between them) and measured the same way; the
# times of such a database against the one-file database of the same rows go to stderr.
# usage: large-files.sh BUILD_DIR DATA_DIR
# Environment: PENDREL_BENCH_SIZES (MB, default "256 1024 4096"), PENDREL_BENCH_TABLES
# (default 24), PENDREL_BENCH_TABLE_COUNTS (table counts tried at the first size, one
# file, default "6 96"), PENDREL_BENCH_FILES (data-file counts run at every size,
# default "1 3"), PENDREL_BENCH_REPEAT, PENDREL_BENCH_GROW_FROM (a real file grown by
# pendrel-grow-file and measured the same way, default the corpus' 655_northwnd_1.mdf
# beside the project; empty: none), PENDREL_BENCH_GROW_MB (its size, default 512).
set -euo pipefail
build=$1 data=$2
sizes=${PENDREL_BENCH_SIZES:-256 1024 4096}
tables=${PENDREL_BENCH_TABLES:-24}
table_counts=${PENDREL_BENCH_TABLE_COUNTS:-6 96}
file_counts=${PENDREL_BENCH_FILES:-1 3}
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

printf 'mb\ttables\tfiles\trows\tread_s\tscan_std_s\tscan_std_rss_kb\tscan_adv_s\tscan_adv_rss_kb\tsave_std_s\tsave_std_rss_kb\tsave_adv_s\tsave_adv_rss_kb\tscript_bytes\twrite_s\tsave_sync_s\twrite_sync_s\n'
declare -A one_file  # "mb tables" -> the one-file run's "scan_std scan_adv save_std save_sync"

# Measures the database in the given files (removed afterwards) and prints its row; the
# goal line, labelled with LABEL, goes to stderr. usage: measure_database MB TABLES ROWS LABEL FILE...
measure_database() {
    local mb=$1 count=$2 rows=$3 label=$4
    shift 4
    local files=("$@") nfiles=$#
    read -r read_s _ < <(measure bash -c 'for f; do dd if="$f" of=/dev/null bs=65536 status=none; done' _ "${files[@]}")
    read -r scan_std scan_std_rss < <(measure "$cli" list "${files[@]}" --scan standard)
    read -r scan_adv scan_adv_rss < <(measure "$cli" list "${files[@]}" --scan advanced)
    read -r save_std save_std_rss < <(measure "$cli" export "${files[@]}" --scan standard --out "$data/out")
    read -r save_adv save_adv_rss < <(measure "$cli" export "${files[@]}" --scan advanced --out "$data/out")
    local bytes
    bytes=$(du -sb "$data/out" | cut -f1)
    read -r write_s _ < <(measure dd if=/dev/zero of="$data/write-limit.bin" bs=65536 \
        count=$(( (bytes + 65535) / 65536 )) status=none)
    # Until on disk: dirty pages of earlier runs are written out first.
    sync
    read -r save_sync _ < <(measure bash -c '"$1" export "${@:3}" --scan standard --out "$2" > /dev/null && sync' _ \
        "$cli" "$data/out" "${files[@]}")
    read -r write_sync _ < <(measure dd if=/dev/zero of="$data/write-limit.bin" bs=65536 \
        count=$(( (bytes + 65535) / 65536 )) conv=fdatasync status=none)
    rm -rf "$data/out" "$data/write-limit.bin" "${files[@]}"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$mb" "$count" "$nfiles" "$rows" \
        "$read_s" "$scan_std" "$scan_std_rss" "$scan_adv" "$scan_adv_rss" "$save_std" "$save_std_rss" "$save_adv" \
        "$save_adv_rss" "$bytes" "$write_s" "$save_sync" "$write_sync"
    awk -v label="$label" -v rows="$rows" -v save="$save_std" -v ss="$save_sync" -v ws="$write_sync" \
        -v rss="$save_std_rss" -v adv="$scan_adv" -v std="$scan_std" 'BEGIN {
        printf "%s: save+sync %.1f s / write+fdatasync %.1f s = %.2fx (goal <= 1.5x); ", label, ss, ws, ss / ws
        printf "%.0f k rows/s into the page cache; save peak RSS %.1f MB (goal flat, < 64 MB); ", rows / save / 1000, rss / 1024
        printf "Advanced scan %.2fx the Standard one (goal <= 2x)\n", adv / std }' >&2
}

# A generated database of MB megabytes and TABLES tables in NFILES files.
run_one() {
    local mb=$1 count=$2 nfiles=$3 file="$data/large-$1mb-$2t-$3f.mdf"
    local rows files=()
    rows=$("$build/pendrel-make-large" "$file" --size-mb "$mb" --tables "$count" --files "$nfiles" |
        awk '$1 == "total" {print $2}')
    files=("$file")
    for (( id = 3; id <= nfiles + 1; id++ )); do files+=("${file%.mdf}_$id.ndf"); done
    local label="$mb MB, $count tables"
    if (( nfiles > 1 )); then label+=", $nfiles files"; fi
    measure_database "$mb" "$count" "$rows" "$label" "${files[@]}"
    if (( nfiles == 1 )); then
        one_file["$mb $count"]="$scan_std $scan_adv $save_std $save_sync"
    elif [[ -n ${one_file["$mb $count"]:-} ]]; then
        read -r one_std one_adv one_save one_sync <<< "${one_file["$mb $count"]}"
        awk -v label="$label" -v a="$scan_std" -v b="$one_std" -v c="$scan_adv" -v d="$one_adv" -v e="$save_std" \
            -v f="$one_save" -v g="$save_sync" -v h="$one_sync" 'BEGIN {
            printf "%s against one file of the same rows: Standard scan %.2fx, Advanced scan %.2fx, ", label, a / b, c / d
            printf "save %.2fx, save+sync %.2fx the time (goal: the same rates, 1x)\n", e / f, g / h }' >&2
    fi
}

for mb in $sizes; do
    for nfiles in $file_counts; do run_one "$mb" "$tables" "$nfiles"; done
done
first=${sizes%% *}
for count in $table_counts; do run_one "$first" "$count" 1; done

# A real database grown to PENDREL_BENCH_GROW_MB with copies of its tables' data pages.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
grow_from=${PENDREL_BENCH_GROW_FROM-$root/../shared/corpus/655_northwnd_1.mdf}
grow_mb=${PENDREL_BENCH_GROW_MB:-512}
if [[ -n $grow_from && -f $grow_from ]]; then
    grown="$data/grown-${grow_mb}mb.mdf"
    listing=$("$build/pendrel-grow-file" "$grow_from" "$grown" --size-mb "$grow_mb")
    rows=$(awk '$1 == "total" {print $2}' <<< "$listing")
    count=$(grep -vc '^total ' <<< "$listing")
    measure_database "$grow_mb" "$count" "$rows" "$grow_mb MB grown from $(basename "$grow_from")" "$grown"
elif [[ -n $grow_from ]]; then
    echo "grown file: $grow_from is absent; not measured" >&2
fi
