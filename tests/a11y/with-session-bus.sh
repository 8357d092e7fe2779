#!/usr/bin/env bash
# Runs a display test on a private session bus, on which GTK finds the
# accessibility bus and its registry (both started on demand by the bus), as
# on a desktop with a screen reader. Nothing reaches the user's own session.
# The accessibility bus puts its socket in XDG_RUNTIME_DIR: each run gets a
# directory of its own, so that tests side by side never share one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
"$here/../support/with-xvfb.sh" dbus-run-session -- "$@"
