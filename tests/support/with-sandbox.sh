#!/usr/bin/env bash
# Runs a command, normally one test, in a sandbox of its own, so that what
# the browser and GLib keep per user (caches, website data, dconf) lands in a
# scratch directory rather than the caller's home, and no request goes
# through the caller's proxy:
# - HOME and XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME
#   (the usual places under that HOME) and XDG_RUNTIME_DIR (mode 0700) are
#   in a fresh temporary directory, removed when the command ends;
# - every proxy variable (http_proxy, HTTPS_PROXY, all_proxy, no_proxy, any
#   name ending in _proxy in either case) is removed; a test that needs a
#   proxy sets its own.
# Every test of the build runs through it (tests/support/CMakeLists.txt).
# MOSSBRIGHT_TEST_SANDBOX names the directory, for the kit's wrappers to
# see that they already run in one.
set -u
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/mossbright-sandbox.XXXXXX") || exit 1
# A process the test started (a session bus, a screen reader) may still be
# writing there for a moment after the test ends: until the directory is
# gone, at most 10 s.
trap 'for _ in $(seq 1 200); do rm -rf "$sandbox" 2>/dev/null && break; sleep 0.05; done' EXIT
mkdir -p "$sandbox/home/.config" "$sandbox/home/.cache" "$sandbox/home/.local/share" \
    "$sandbox/home/.local/state" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" \
    XDG_CACHE_HOME="$sandbox/home/.cache" XDG_DATA_HOME="$sandbox/home/.local/share" \
    XDG_STATE_HOME="$sandbox/home/.local/state" XDG_RUNTIME_DIR="$sandbox/runtime" \
    MOSSBRIGHT_TEST_SANDBOX="$sandbox"
for name in $(compgen -e); do
    if [[ ${name,,} == *_proxy ]]; then
        unset "$name"
    fi
done
"$@"
status=$?
exit $status
