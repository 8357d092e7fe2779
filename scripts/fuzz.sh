#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build (MOSSBRIGHT_FUZZ=ON, see
# tests/fuzz/Fuzz.cmake) side by side, each from its seed corpus:
#   scripts/fuzz.sh BUILD_DIR [libFuzzer options...]   (e.g. -max_total_time=30)
# FUZZ_TARGETS (blank-separated) picks some of them. New inputs and any crash
# go to BUILD_DIR/fuzz-work/<target>/, never into the source tree. Prints one line per target; a crash or a failed check
# prints the log's end and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
read -r -a targets <<<"${FUZZ_TARGETS:-settings_reader round_trip image_decoder page_layout}"

for name in "${targets[@]}"; do
    work="$build/fuzz-work/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    # Each input kind has its own words: settings keys, or page markup.
    case $name in
        settings_reader | round_trip) dict=(-dict=tests/fuzz/settings.dict) ;;
        page_layout) dict=(-dict=tests/fuzz/page.dict) ;;
        *) dict=() ;;
    esac
    # The memory bounds of the targets that have them (tests/fuzz/memory-limits).
    read -r -a limits <<<"$(awk -v t="$name" '$1 == t { $1 = ""; print }' tests/fuzz/memory-limits)"
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        "$build/tests/${name}_fuzz" -print_final_stats=1 -max_len=4096 -timeout=10 \
        "${dict[@]}" "${limits[@]}" -artifact_prefix="$work/" "$@" \
        "$work/corpus" "tests/fuzz/corpus/$name" >"$work/log" 2>&1 &
    echo $! >"$work/pid"
done

status=0
for name in "${targets[@]}"; do
    work="$build/fuzz-work/$name"
    if wait "$(cat "$work/pid")"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
        [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$work/log" | tail -1 | tr -d '#')
        echo "fuzz $name: ${runs:-?} inputs, no failure"
    else
        tail -n 40 "$work/log" >&2
        echo "fuzz $name FAILED; input and log in $work/" >&2
        status=1
    fi
done
exit $status
