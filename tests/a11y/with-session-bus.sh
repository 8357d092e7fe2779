#!/usr/bin/env bash
# Runs a display test on a private session bus, on which GTK finds the
# accessibility bus and its registry (both started on demand by the bus), as
# on a desktop with a screen reader. Nothing reaches the user's own session.
set -u
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session -- "$here/../support/with-xvfb.sh" "$@"
