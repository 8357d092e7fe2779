#!/usr/bin/env bash
# Installs the build into scratch prefixes as `cmake --install --prefix`
# would into ~/.local, and checks the program's directory, the link in bin/,
# the icon and the desktop entry (desktop-file-validate, and an Exec= that a
# desktop's launcher turns back into the installed program's path).
# Usage: InstallTest.sh CMAKE BUILD_DIR (python3 comes with GLib's tools)
set -euo pipefail
cmake=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL ($prefix): $*" >&2
    failures=$((failures + 1))
}

# A plain prefix, and one with characters the desktop entry has to escape.
for prefix in "$scratch/plain/.local" "$scratch/with space \$HOME \"q\" 100%/.local"; do
    "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install failed"; continue; }
    program="$prefix/lib/mossbright/mossbright"
    entry="$prefix/share/applications/mossbright.desktop"
    icon="$prefix/share/icons/hicolor/32x32/apps/mossbright.png"

    [ -f "$program" ] && [ -x "$program" ] || fail "no program in lib/mossbright"
    [ -L "$prefix/bin/mossbright" ] || fail "bin/mossbright is not a link"
    [ "$(readlink -f "$prefix/bin/mossbright")" = "$(readlink -f "$program")" ] ||
        fail "bin/mossbright does not lead to the program"
    /usr/bin/python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (32, 32)
' "$icon" 2>/dev/null || fail "no 32x32 PNG icon"

    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
    grep -qx "Name=Mossbright" "$entry" || fail "Name"
    grep -qx "Icon=mossbright" "$entry" || fail "Icon"
    grep -qx "Categories=Network;InstantMessaging;" "$entry" || fail "Categories"

    # Undo the entry's two levels of escaping as a launcher does and compare
    # with the program's path.
    exec_value=$(sed -n 's/^Exec=//p' "$entry")
    unescaped=$(/usr/bin/python3 -c '
import sys
value = sys.argv[1]
# The value string: \s \n \t \r and \\ escapes.
text, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        text += {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(value[i + 1], value[i + 1])
        i += 2
    else:
        text += value[i]
        i += 1
# The command line: one double-quoted argument, in which a backslash takes
# the next of " ` $ \\ literally; %% is a literal percent sign.
assert text.startswith("\"") and text.endswith("\"") and len(text) >= 2, text
arg, i, inner = "", 0, text[1:-1]
while i < len(inner):
    c = inner[i]
    if c == "\\":
        assert inner[i + 1] in "\"`$\\", inner
        arg += inner[i + 1]
        i += 2
    elif c == "%":
        assert inner[i + 1] == "%", inner
        arg += "%"
        i += 2
    else:
        assert c not in "\"`$", inner
        arg += c
        i += 1
print(arg)' "$exec_value") || fail "Exec= is not one quoted argument: $exec_value"
    [ "$unescaped" = "$program" ] || fail "Exec= gives '$unescaped', not '$program'"

    # Installing again over an installed tree works (fresh build, run.sh).
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "second install failed"
    [ -L "$prefix/bin/mossbright" ] || fail "link gone after the second install"
done

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit $((failures > 0))
