#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
# The caller's proxy may be what reaches the package archive; past this point
# no request may go through it (every test runs in a sandbox without proxy
# variables anyway, and the tests that need a proxy set their own).
for name in $(compgen -e); do
    if [[ ${name,,} == *_proxy ]]; then
        unset "$name"
    fi
done

passed=0
failed=0
# run_ctest DIR [ctest options...]: runs one build's tests and adds up the
# results, so that one summary line closes the whole run.
run_ctest() {
    local dir=$1
    shift
    local status=0
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 "$@" \
        | tee "$dir/ctest.log" || status=$?
    local line total bad
    line=$(grep -E '^[0-9]+% tests passed' "$dir/ctest.log" | tail -n 1)
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + ${total:-0} - ${bad:-0}))
    failed=$((failed + ${bad:-0}))
    [ "$status" -eq 0 ] && [ -n "$line" ] || overall=1
}
overall=0

# Every tracked C++ file as the root .clang-format lays it out; a finding
# fails the run (the builds still run, so that one run shows everything).
if git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror; then
    passed=$((passed + 1))
else
    echo "clang-format: the files named above are not formatted (clang-format -i FILE)" >&2
    failed=$((failed + 1))
    overall=1
fi

# Every test that needs a display starts an Xvfb of its own. ./run.sh may
# have configured build/ for the program alone.
configure_and_build build -DMOSSBRIGHT_BUILD_TESTS=ON -DMOSSBRIGHT_BUILD_BENCH=ON
run_ctest build

# The core again under AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the test that met it with a failure.
configure_and_build build-asan -DMOSSBRIGHT_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest build-asan --no-tests=error

# The core tests again with indicator hosts other than the defaults, as a
# packager may set them: nothing may depend on the public services' names.
configure_and_build build-hosts -DMOSSBRIGHT_CORE_ONLY=ON \
    -DICQ_INDICATOR_HOST=icq.test.invalid -DYAHOO_INDICATOR_HOST=yahoo.test.invalid:8080 \
    -DODIGO_INDICATOR_HOST=[2001:db8::7]:8080
run_ctest build-hosts --no-tests=error

# The settings reader and the save/load round trip under libFuzzer (clang),
# about half a minute each, side by side, in the sandbox the tests run in; a
# crash or failed check fails the run.
configure_and_build build-fuzz -DMOSSBRIGHT_CORE_ONLY=ON -DMOSSBRIGHT_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
if tests/support/with-sandbox.sh scripts/fuzz.sh build-fuzz -max_total_time=30; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    overall=1
fi

echo "tests: $passed passed, $failed failed"
exit $overall
