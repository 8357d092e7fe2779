#!/usr/bin/env bash
# Installs the build into scratch prefixes as `cmake --install --prefix`
# would into ~/.local, and checks the program's directory, the link in bin/,
# the icons (every hicolor size and the SVG, as render.sh draws them: the
# small sizes from drawings of their own, not from the SVG scaled down), the
# desktop entry (desktop-file-validate, and an Exec= that a desktop's launcher
# turns back into the installed program's path), the AppStream metainfo
# (appstreamcli validate), one application id naming all three, and the
# uninstaller, which takes away everything but mb.inf.
# Usage: InstallTest.sh CMAKE BUILD_DIR APPLICATION_ID ICON_DIR
# (python3 comes with GLib's tools)
set -euo pipefail
cmake=$1
build=$2
id=$3
icons=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
prefix=data/icons
fail() {
    echo "FAIL ($prefix): $*" >&2
    failures=$((failures + 1))
}
sizes=(16 22 24 32 48 64 128 256)

# The checked-in PNGs are what data/icons/render.sh draws from the SVG now.
mkdir "$scratch/rendered"
"$icons/render.sh" "$scratch/rendered"
for size in "${sizes[@]}"; do
    cmp -s "$icons/mossbright-$size.png" "$scratch/rendered/mossbright-$size.png" ||
        fail "data/icons/mossbright-$size.png is not what data/icons/render.sh draws; run it"
done
# Scaled down this far the one drawing blurs away: these sizes have drawings
# of their own, and their PNGs are not the scaled-down SVG.
for size in 16 22 24; do
    [ -f "$icons/mossbright-$size.svg" ] || fail "no drawing of its own for $size px"
    rsvg-convert --width "$size" --height "$size" --output "$scratch/scaled-$size.png" \
        "$icons/mossbright.svg"
    ! cmp -s "$scratch/scaled-$size.png" "$icons/mossbright-$size.png" ||
        fail "data/icons/mossbright-$size.png is mossbright.svg scaled down"
done

# A plain prefix, and one with characters the desktop entry has to escape.
for prefix in "$scratch/plain/.local" "$scratch/with space \$HOME \"q\" 100%/.local"; do
    program="$prefix/lib/mossbright/mossbright"
    entry="$prefix/share/applications/$id.desktop"
    metainfo="$prefix/share/metainfo/$id.metainfo.xml"
    # What an earlier version left, which this install replaces.
    mkdir -p "$prefix/share/applications" "$prefix/share/icons/hicolor/32x32/apps"
    touch "$prefix/share/applications/mossbright.desktop" \
        "$prefix/share/icons/hicolor/32x32/apps/mossbright.png"
    # Someone else's file in a shared place, which the uninstaller must keep.
    touch "$prefix/share/applications/other.desktop"
    "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install failed"; continue; }
    [ ! -e "$prefix/share/applications/mossbright.desktop" ] &&
        [ ! -e "$prefix/share/icons/hicolor/32x32/apps/mossbright.png" ] ||
        fail "the earlier version's entry or icon is still there"

    [ -f "$program" ] && [ -x "$program" ] || fail "no program in lib/mossbright"
    [ -L "$prefix/bin/mossbright" ] || fail "bin/mossbright is not a link"
    [ "$(readlink -f "$prefix/bin/mossbright")" = "$(readlink -f "$program")" ] ||
        fail "bin/mossbright does not lead to the program"
    for size in "${sizes[@]}"; do
        /usr/bin/python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (int(sys.argv[2]),) * 2
' "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" "$size" 2>/dev/null ||
            fail "no ${size}x$size PNG icon named $id"
        cmp -s "$icons/mossbright-$size.png" "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" ||
            fail "the ${size}x$size icon is not data/icons/mossbright-$size.png"
    done
    cmp -s "$icons/mossbright.svg" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ||
        fail "no scalable icon named $id"

    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 ||
        { cat "$scratch/appstream.log" >&2; fail "appstreamcli rejects the metainfo"; }
    grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "metainfo launchable"
    grep -q "<icon type=\"stock\">$id</icon>" "$metainfo" || fail "metainfo icon"

    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
    grep -qx "Name=Mossbright" "$entry" || fail "Name"
    grep -qx "Icon=$id" "$entry" || fail "Icon"
    grep -qx "StartupWMClass=$id" "$entry" || fail "StartupWMClass"
    for key in Comment GenericName Keywords; do
        grep -q "^$key=." "$entry" || fail "no English $key"
        grep -q "^$key\[ja\]=." "$entry" || fail "no Japanese $key"
    done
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

    # Uninstalling leaves the roster and the other program's file, nothing
    # else of ours; without a roster the program's directory goes too.
    for roster in yes no; do
        [ "$roster" = yes ] && printf 'roster\r\n' >"$prefix/lib/mossbright/mb.inf"
        "$prefix/lib/mossbright/uninstall" >/dev/null || fail "uninstall failed (mb.inf: $roster)"
        left=$(cd "$prefix" && find . ! -type d | sort | tr '\n' ' ')
        if [ "$roster" = yes ]; then
            [ "$left" = "./lib/mossbright/mb.inf ./share/applications/other.desktop " ] ||
                fail "uninstall left: $left"
            [ "$(cat "$prefix/lib/mossbright/mb.inf")" = $'roster\r' ] || fail "mb.inf changed"
            rm "$prefix/lib/mossbright/mb.inf"
        else
            [ "$left" = "./share/applications/other.desktop " ] || fail "uninstall left: $left"
            [ ! -e "$prefix/lib/mossbright" ] || fail "lib/mossbright left behind"
        fi
        "$cmake" --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "reinstall failed"
    done
done

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit $((failures > 0))
