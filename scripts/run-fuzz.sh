#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/, writes their seed inputs
# with the test-support writer, replays the kept regression inputs (fuzz/regressions)
# and fuzzes each target for a bounded time. Fails on any crash, leak, timeout or
# failed check; the input that caused it is kept in build-fuzz/artifacts/.
#
# Usage: scripts/run-fuzz.sh [seconds-per-target]    (default 30)
# Environment: PENDREL_FUZZ_BUILD_DIR (default build-fuzz),
#              PENDREL_FUZZ_TARGETS (default: every target, space-separated).
# The working corpus grows in build-fuzz/corpus/<target> from run to run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_PER_TARGET=${1:-30}
FUZZ_BUILD_DIR=${PENDREL_FUZZ_BUILD_DIR:-$PENDREL_ROOT/build-fuzz}
TARGETS=(${PENDREL_FUZZ_TARGETS:-page_record record_decoder large_value value_conversion column_layout_file recovery})

# Debian 12: libFuzzer and the sanitizer runtimes come with libclang-rt-14-dev.
PENDREL_PACKAGES=(cmake ninja-build pkg-config unixodbc-dev clang libclang-rt-14-dev)
pendrel_install_packages

cmake -S "$PENDREL_ROOT" -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DPENDREL_FUZZ=ON \
    -DPENDREL_BUILD_UI=OFF -DPENDREL_BUILD_TESTS=OFF -DPENDREL_BUILD_BENCH=OFF >/dev/null
BUILD_TARGETS=(pendrel-fuzz-make-seeds)
for target in "${TARGETS[@]}"; do BUILD_TARGETS+=("pendrel-fuzz-$target"); done
cmake --build "$FUZZ_BUILD_DIR" -j "$(nproc)" --target "${BUILD_TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rm -rf "$FUZZ_BUILD_DIR/seeds"
"$FUZZ_BUILD_DIR/pendrel-fuzz-make-seeds" "$FUZZ_BUILD_DIR/seeds"
mkdir -p "$FUZZ_BUILD_DIR/artifacts"

failed=()
summary=()
for target in "${TARGETS[@]}"; do
    binary="$FUZZ_BUILD_DIR/pendrel-fuzz-$target"
    regressions=("$PENDREL_ROOT/fuzz/regressions/$target"/*)
    if [ -e "${regressions[0]}" ]; then
        echo "== $target: replaying ${#regressions[@]} regression input(s)"
        if ! "$binary" -rss_limit_mb=2048 -timeout=10 "${regressions[@]}" >"$FUZZ_BUILD_DIR/artifacts/$target-regressions.log" 2>&1; then
            cat "$FUZZ_BUILD_DIR/artifacts/$target-regressions.log"
            failed+=("$target (regression input)")
            continue
        fi
    fi
    corpus="$FUZZ_BUILD_DIR/corpus/$target"
    mkdir -p "$corpus"
    log="$FUZZ_BUILD_DIR/artifacts/$target.log"
    echo "== $target: fuzzing for ${SECONDS_PER_TARGET}s"
    status=0
    "$binary" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/$target-" "$corpus" "$FUZZ_BUILD_DIR/seeds/$target" \
        >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$(printf '%-20s %10s executions%s' "$target" "${execs:-?}" "$([ $status -ne 0 ] && echo '  FAILED')")")
    if [ $status -ne 0 ]; then
        tail -n 60 "$log"
        failed+=("$target")
    fi
done

echo "== fuzzing summary (${SECONDS_PER_TARGET}s per target)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "failed: ${failed[*]} (inputs and logs in $FUZZ_BUILD_DIR/artifacts)" >&2
    exit 1
fi
