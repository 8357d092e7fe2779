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

# A plain prefix, one with characters the desktop entry has to escape, and
# one with the separator of CMake's lists, which the install's manifest is.
for prefix in "$scratch/plain/.local" "$scratch/with space \$HOME \"q\" 100%/.local" \
    "$scratch/semi;colon;;/.local"; do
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

# The uninstaller knows its prefix from the install, whatever its characters
# and however it is called; it removes the files of the manifest where the
# manifest puts them, names each, and touches no other install.
prefix=uninstaller
odd="$scratch/odd"
mkdir -p "$odd"

# The files an install put under $1, relative to it, one a line.
installed_files() {
    (cd "$1" && find -L . ! -type d ! -name other.desktop ! -name mb.inf | sed 's|^\./||' | LC_ALL=C sort)
}

# Installs with the prefix argument $2, given in directory $1 as it stands.
install_as() {
    (cd "$1" && "$cmake" --install "$build" --prefix="$2") >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install --prefix=$2 failed"; }
}

# Runs the uninstaller of $1 as the rest of the arguments and checks that
# it ends with status 0, removes every file the install put there, says so
# file by file with the prefix as installed, and leaves $1 with nothing of
# ours but mb.inf, if there was one.
check_uninstall() {
    local place=$1 what=$2
    shift 2
    local files expected out status=0 left
    files=$(installed_files "$place")
    [ "$(printf '%s\n' "$files" | wc -l)" -eq 14 ] || fail "$what: the install put $(printf '%s\n' "$files" | wc -l) files, not 14"
    expected=$(printf '%s\n' "$files" | sed 's|^|removed PREFIX/|'
        printf 'Mossbright removed from PREFIX: 14 of its 14 files\n')
    out=$("$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$what: uninstall ended with status $status: $out"
    # The prefix may hold a newline: it is replaced whole before the lines
    # are compared.
    out=${out//"$place"/PREFIX}
    out=$(printf '%s\n' "$out" | grep -v -e '^Your roster stays in PREFIX/lib/mossbright/mb.inf$' \
        -e '^removed PREFIX/lib/mossbright$' | LC_ALL=C sort)
    [ "$out" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] ||
        fail "$what: the uninstaller said
$out
and not
$expected"
    left=$(installed_files "$place")
    [ -z "$left" ] || fail "$what: uninstall left $left"
}

# A prefix ending in a newline, beside one without it: the first used to be
# taken for the second, whose files went while its own stayed.
sibling="$odd/ends in a newline"
newline="$sibling"$'\n'
install_as "$odd" "$sibling"
install_as "$odd" "$newline"
sibling_files=$(installed_files "$sibling")
# Its desktop entry writes the newline as the escape \n, in one Exec= line.
newline_entry="$newline/share/applications/$id.desktop"
desktop-file-validate "$newline_entry" || fail "desktop-file-validate rejects the entry of a prefix ending in a newline"
[ "$(sed -n 's/^Exec=//p' "$newline_entry")" = "\"$sibling\\n/lib/mossbright/mossbright\"" ] ||
    fail "Exec= of a prefix ending in a newline: $(grep -A1 '^Exec=' "$newline_entry")"
check_uninstall "$newline" "prefix ending in a newline" "$newline/lib/mossbright/uninstall"
[ "$(installed_files "$sibling")" = "$sibling_files" ] && [ -n "$sibling_files" ] ||
    fail "uninstalling \"$sibling\\n\" changed \"$sibling\""

# A relative prefix beginning with a dash, which the uninstaller is called
# by as the relative path it is.
install_as "$odd" "-dash"
[ "$(sed -n 's/^Exec=//p' "$odd/-dash/share/applications/$id.desktop")" = "\"$odd/-dash/lib/mossbright/mossbright\"" ] ||
    fail "the desktop entry of a relative prefix does not name the program's full path"
check_uninstall "$odd/-dash" "relative prefix -dash" \
    sh -c 'cd "$1" && ./-dash/lib/mossbright/uninstall' sh "$odd"

# Called through a link elsewhere.
install_as "$odd" "$odd/linked"
ln -s "$odd/linked/lib/mossbright/uninstall" "$odd/uninstall-link"
check_uninstall "$odd/linked" "called through a link" "$odd/uninstall-link"

# lib/mossbright a link to a directory elsewhere, the uninstaller called by
# its real path there; the roster in it stays.
mkdir -p "$odd/moved/lib" "$odd/real/mossbright"
ln -s "$odd/real/mossbright" "$odd/moved/lib/mossbright"
install_as "$odd" "$odd/moved"
printf 'roster\r\n' >"$odd/real/mossbright/mb.inf"
check_uninstall "$odd/moved" "from the real path behind a linked lib/mossbright" \
    "$odd/real/mossbright/uninstall"
[ "$(cat "$odd/real/mossbright/mb.inf")" = $'roster\r' ] || fail "the roster behind the link went"
[ -L "$odd/moved/lib/mossbright" ] || fail "the user's link lib/mossbright went"

# A tree moved after its install, and a new install where it was: the old
# tree's uninstaller removes nothing of the new one and says so.
install_as "$odd" "$odd/first"
mv "$odd/first" "$odd/first-moved"
install_as "$odd" "$odd/first"
first_files=$(installed_files "$odd/first")
status=0
"$odd/first-moved/lib/mossbright/uninstall" >"$scratch/moved.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the moved tree's uninstaller ended with status 0"
grep -q "^Nothing removed" "$scratch/moved.log" || fail "the moved tree's uninstaller did not say it removed nothing"
[ "$(installed_files "$odd/first")" = "$first_files" ] || fail "the moved tree's uninstaller changed the new install"

# What is no longer the installed file: a directory in a file's place stays
# and is reported; a link put in a file's place goes, and what it leads to
# stays.
metainfo="$odd/first/share/metainfo/$id.metainfo.xml"
icon="$odd/first/share/icons/hicolor/16x16/apps/$id.png"
rm "$metainfo" "$icon"
mkdir "$metainfo"
printf 'mine\n' >"$odd/mine"
ln -s "$odd/mine" "$icon"
status=0
"$odd/first/lib/mossbright/uninstall" >"$scratch/changed.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "with a directory in a file's place the uninstaller ended with status $status"
grep -qxF "not removed, not a file: $metainfo" "$scratch/changed.log" || fail "the directory in a file's place was not reported"
grep -qxF "removed $icon" "$scratch/changed.log" || fail "the link in the icon's place was not reported removed"
grep -qxF "Mossbright removed from $odd/first: 13 of its 14 files" "$scratch/changed.log" ||
    fail "the uninstaller's count: $(tail -n 1 "$scratch/changed.log")"
[ -d "$metainfo" ] && [ "$(cat "$odd/mine")" = mine ] || fail "the uninstaller removed what was not ours"
[ "$(installed_files "$odd/first")" = "" ] || fail "uninstall left $(installed_files "$odd/first")"

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit $((failures > 0))
