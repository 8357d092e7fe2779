# Shared by the scripts that photograph the program (scripts/screenshots.sh,
# scripts/compare-panes.sh): a scratch directory and processes that go when
# the script ends, waiting for the desktop, and the session every picture is
# taken in. Sourced, not run, on the script's own Xvfb display.

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for DESCRIPTION COMMAND...: runs the command until it succeeds, at
# most about thirty seconds, and passes on its output.
wait_for() {
    local what=$1 tries
    shift
    for tries in $(seq 1 300); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "$(basename "$0" .sh): $what did not happen" >&2
    exit 1
}

# has_property WINDOW_OPTION... PROPERTY: whether the window (xprop's -root or
# -id ID) has the property; xprop succeeds either way and says so in words.
has_property() {
    local value
    value=$(xprop -notype "$@") && [[ "$value" != *"not found."* && "$value" != *"no such atom"* ]]
}

# first_window_named TITLE: the id of a visible window with exactly that
# title, or failure.
first_window_named() {
    local ids
    ids=$(xdotool search --onlyvisible --name "^$1\$") && [ -n "$ids" ] && head -n 1 <<<"$ids"
}

# start_session BUILD_DIR: openbox for the frames, and the test kit's
# indicator server answering every picture; sets proxy to its address.
start_session() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for "openbox's start" has_property -root _NET_SUPPORTING_WM_CHECK
    coproc SERVER { exec "$1/tests/serve-indicators"; }
    pids+=("$SERVER_PID")
    read -r proxy <&"${SERVER[0]}"
}
