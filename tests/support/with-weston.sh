#!/usr/bin/env bash
# Runs a command on a Wayland compositor of its own, as with-xvfb.sh does on
# an X server: Debian's weston with its headless backend, in a private
# runtime directory, with GDK_BACKEND=wayland and no DISPLAY, so that GTK
# cannot fall back to X. WAYLAND_DISPLAY is the socket's absolute path:
# programs started with an XDG_RUNTIME_DIR of their own still find it.
# The command's XDG_RUNTIME_DIR is the compositor's, as in a session.
set -u
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-test \
    --idle-time=0 --width=1280 --height=1024 >"$runtime/log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
    [ -S "$runtime/wayland-test" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$runtime/wayland-test" ]; then
    cat "$runtime/log" >&2
    echo "with-weston: weston did not start" >&2
    exit 1
fi
# GTK opens no Wayland display without an XDG_RUNTIME_DIR; a session has one.
export WAYLAND_DISPLAY="$runtime/wayland-test" GDK_BACKEND=wayland XDG_RUNTIME_DIR="$runtime"
unset DISPLAY
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
