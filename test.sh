#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
configure_and_build build
# Window and browser tests need an X server; one Xvfb serves them all.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300

# The core again under AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the test that met it with a failure.
configure_and_build build-asan -DMOSSBRIGHT_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$(nproc)" --timeout 300

# The settings reader and the save/load round trip under libFuzzer (clang),
# about half a minute each, side by side; a crash or failed check fails the run.
configure_and_build build-fuzz -DMOSSBRIGHT_CORE_ONLY=ON -DMOSSBRIGHT_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
scripts/fuzz.sh build-fuzz -max_total_time=30
