#!/usr/bin/env bash
# Builds Release in build-bench/, then measures Mossbright against a bare
# WebKit window showing the same pages with WebKit's defaults (three related
# views), Pidgin 2 with no accounts and the toolkit's floors (the main
# window's shape in plain GTK and in gtkmm), in rounds of runs whose order
# alternates, at 3 x 51 and at 3 x 1 contacts and once more at 3 x 51 under
# ja_JP.UTF-8, and the core against plain system calls, and prints the
# tables with the goals met or not. They are
# kept in build-bench/bench-table.txt; docs/performance.md explains them.
#
#   ./bench.sh            full run: 10 rounds per roster size, 60 s idle window
#   ./bench.sh --smoke    one tiny pair and tiny core inputs, a few seconds
# Other arguments go to the pane benchmark (see build-bench/bench/pane_bench),
# for instance --pairs=20, --idle-seconds=120 or --unrelated (the WebKit
# window with three unrelated views as a fourth column).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
# Pidgin is only a figure to compare with, so the benchmark installs it
# itself rather than the test packages.
if ! dpkg-query -W -f='${Status}' pidgin 2>/dev/null | grep -q "ok installed"; then
    PACKAGES=(pidgin)
    ensure_packages
fi
# A Japanese user's locale, compiled into build-bench/ when the system has
# none (nothing under /etc or /usr changes): LOCPATH points the programs
# there.
japanese=ja_JP.UTF-8
locale_env=()
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    mkdir -p build-bench/locale
    [ -d build-bench/locale/$japanese ] ||
        localedef -i ja_JP -f UTF-8 build-bench/locale/$japanese
    locale_env=(LOCPATH="$PWD/build-bench/locale")
fi
configure_and_build build-bench -DCMAKE_BUILD_TYPE=Release \
    -DMOSSBRIGHT_BUILD_TESTS=OFF -DMOSSBRIGHT_BUILD_BENCH=ON

core_args=(--benchmark_color=false)
if [ "${1:-}" = "--smoke" ]; then
    core_args+=(--settings-mb=0.05 --benchmark_min_time=0.001)
else
    # Medians of repetitions in random order: this machine has slow spells
    # of seconds that would otherwise land on one side of a ratio.
    core_args+=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true)
fi

run_all() {
    echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
        "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo) memory," \
        "Linux $(uname -r), WebKitGTK $(pkg-config --modversion webkit2gtk-4.1)"
    # On an X server of its own (Xvfb), apart from anything else running.
    local panes=(build-bench/bench/pane_bench --own-display --program=build-bench/mossbright
        --baseline=build-bench/bench/bare_panes --pidgin="$(command -v pidgin)"
        --gtk-floor=build-bench/bench/floor_gtk --gtkmm-floor=build-bench/bench/floor_gtkmm)
    "${panes[@]}" --contacts=51 "$@"
    "${panes[@]}" --contacts=1 "$@"
    env "${locale_env[@]}" "${panes[@]}" --contacts=51 --locale=$japanese "$@"
    echo
    build-bench/bench/core_bench "${core_args[@]}" 2>build-bench/core_bench.log
}

# The per-run progress lines go to stderr; the table to stdout and the file.
run_all "$@" | tee build-bench/bench-table.txt
