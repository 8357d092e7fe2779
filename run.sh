#!/usr/bin/env bash
# Installs what is missing, builds in build/, installs the program under
# ~/.local and starts the installed copy. Its settings file mb.inf lives
# beside it in ~/.local/lib/mossbright/, where a rebuild or `rm -rf build`
# never reaches.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages "${RUN_PACKAGES[@]}"
# The program alone: no tests, fuzzers or benchmarks (./test.sh builds those).
BUILD_TARGETS=mossbright configure_and_build build \
    -DMOSSBRIGHT_BUILD_TESTS=OFF -DMOSSBRIGHT_BUILD_BENCH=OFF
prefix="$HOME/.local"
if ! cmake --install build --prefix "$prefix" >build/install.log 2>&1; then
    cat build/install.log >&2
    echo "Install into $prefix failed (log: build/install.log)" >&2
    exit 1
fi
home="$prefix/lib/mossbright"
# A settings file left by an earlier run from build/ moves over once; one
# already beside the installed program is never replaced.
if [ -f build/mb.inf ] && [ ! -e "$home/mb.inf" ]; then
    mv -n build/mb.inf "$home/mb.inf"
fi
exec "$home/mossbright"
