#!/usr/bin/env bash
# Measures what each memory lever gives: builds the program at each of the
# given commits (in a throwaway worktree, Release) and runs the pane
# benchmark with the program of this tree against those builds as columns of
# the same rounds, at 3 x 51 contacts. Run ./bench.sh --smoke first (it
# builds build-bench/).
#   scripts/bench-levers.sh LABEL=COMMIT... [-- pane_bench arguments]
# for instance
#   scripts/bench-levers.sh before=4c75169 +hinting=2405bca -- --pairs=3
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

variants=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    variants+=("$1")
    shift
done
[ "${1:-}" = "--" ] && shift
[ ${#variants[@]} -gt 0 ] || { echo "usage: $0 LABEL=COMMIT... [-- ARGS]" >&2; exit 2; }

tree=$(mktemp -d)
trap 'git worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"' EXIT
git worktree add --detach --force "$tree" HEAD >/dev/null
args=()
for variant in "${variants[@]}"; do
    label=${variant%%=*} commit=${variant#*=}
    # One build directory, so that each commit rebuilds only what it changed.
    (cd "$tree" && git checkout -q --detach "$commit" &&
        BUILD_TARGETS=mossbright configure_and_build build -DCMAKE_BUILD_TYPE=Release \
            -DMOSSBRIGHT_BUILD_TESTS=OFF -DMOSSBRIGHT_BUILD_BENCH=OFF)
    mkdir -p "build-bench/levers/$label"
    cp "$tree/build/mossbright" "build-bench/levers/$label/mossbright"
    args+=("--variant=$label=build-bench/levers/$label/mossbright")
done
build-bench/bench/pane_bench --own-display --program=build-bench/mossbright \
    --baseline=build-bench/bench/bare_panes --contacts=51 "${args[@]}" "$@"
