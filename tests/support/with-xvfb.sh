#!/usr/bin/env bash
# Runs a command with an X server of its own: ctest runs the display tests
# side by side, and windows, focus and key strokes of one test must never
# meet another test's. Xvfb picks a free display itself (-displayfd), so
# parallel starts cannot race for a number.
# Started outside the sandbox every test runs in (a test registered with this
# script as its command, the screenshots), it enters one first.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${MOSSBRIGHT_TEST_SANDBOX:-}" ] || [ "${HOME:-}" != "$MOSSBRIGHT_TEST_SANDBOX/home" ]; then
    exec "$here/with-sandbox.sh" "$here/with-xvfb.sh" "$@"
fi
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!
for _ in $(seq 1 200); do
    [ -s "$fifo_dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$fifo_dir/display" ]; then
    cat "$fifo_dir/log" >&2
    echo "with-xvfb: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$fifo_dir/display")"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
