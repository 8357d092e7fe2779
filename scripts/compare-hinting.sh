#!/usr/bin/env bash
# Takes the pictures of the panes' glyph hinting in docs/performance.md: the
# main window of the program built from this tree beside the one built from
# an older commit whose panes took the desktop's hinting, both under openbox
# on one Xvfb with the same roster and the test kit's indicator server
# answering through http_proxy, at 96 dpi and at text scale 1.5
# (GDK_DPI_SCALE). The windows' own widgets keep the desktop's hinting in
# both.
#   scripts/compare-hinting.sh [OLD_COMMIT [OUTPUT_DIR]]   (default: 4c75169 docs)
# The old commit is built in a throwaway worktree that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

if [ -z "${MOSSBRIGHT_COMPARE_DISPLAY:-}" ]; then
    old_commit=${1:-4c75169}
    out=${2:-docs}
    ensure_packages xvfb xauth xdotool x11-utils openbox imagemagick fonts-dejavu-core
    BUILD_TARGETS="mossbright serve-indicators" configure_and_build build -DMOSSBRIGHT_BUILD_TESTS=ON
    build_old_program "$old_commit"
    mkdir -p "$out"
    MOSSBRIGHT_COMPARE_DISPLAY=1 tests/support/with-xvfb.sh scripts/compare-hinting.sh \
        "$old_tree/build/mossbright" "$out" "$old_commit"
    exit
fi

old_program=$1 out=$2 old_commit=$3
source scripts/desktop-session.sh
start_session build

# The roster, in the settings file's own form (Shift-JIS, CR LF): kanji,
# kana and Latin names of several lengths.
roster() {
    printf 'Mossbright用設定ファイル\r\n'
    printf '%s=%s\r\n' ICQNum 3456789 ICQName 山田太郎 ICQNum 87654321 ICQName Taro \
        ICQNum 1234 ICQName 鈴木一郎さん \
        YahooNum taro_yamada YahooName 花子 YahooNum kana YahooName やまだはなこ \
        YahooNum hanako YahooName Hanako OdigoNum 4242 OdigoName 'Jiro & co.' \
        OdigoNum 777 OdigoName 次郎 OdigoNum 99 OdigoName 東京都渋谷区の友達
}

# shoot PROGRAM SCALE FILE: the main window's inside, from a fresh program
# directory, once its pages and pictures are shown.
shoot() {
    local dir main x y width height
    xdotool mousemove 0 0
    dir=$(mktemp -d "$work/program.XXXXXX")
    mkdir -m 0700 "$dir/runtime"
    cp "$1" "$dir/mossbright"
    roster | iconv -f UTF-8 -t CP932 >"$dir/mb.inf"
    env GDK_DPI_SCALE="$2" HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" http_proxy="$proxy" \
        no_proxy= "$dir/mossbright" >"$dir/log" 2>&1 &
    local program=$!
    pids+=("$program")
    main=$(wait_for "the main window" first_window_named Mossbright)
    wait_for "the main window's frame" has_property -id "$main" _NET_FRAME_EXTENTS
    # The pages and their pictures: a few hundred milliseconds here.
    sleep 3
    eval "$(xwininfo -id "$main" | awk -F: '
        /Absolute upper-left X/ {print "x=" $2 + 0} /Absolute upper-left Y/ {print "y=" $2 + 0}
        /  Width/ {print "width=" $2 + 0} /  Height/ {print "height=" $2 + 0}')"
    import -silent -window root "$work/root.png"
    convert "$work/root.png" -crop "${width}x$height+$x+$y" +repage "$3"
    kill "$program"
    wait "$program" 2>/dev/null || true
}

# side_by_side OUT OLD NEW: the two pictures at their own pixels, each under
# a caption.
side_by_side() {
    convert "$2" -background white -gravity north -splice 0x20 -font DejaVu-Sans -pointsize 12 \
        -fill black -annotate +0+3 "desktop's slight hinting ($old_commit)" -bordercolor white \
        -border 4 "$work/old-captioned.png"
    convert "$3" -background white -gravity north -splice 0x20 -font DejaVu-Sans -pointsize 12 \
        -fill black -annotate +0+3 "panes' own full hinting" -bordercolor white -border 4 \
        "$work/new-captioned.png"
    convert "$work/old-captioned.png" "$work/new-captioned.png" +append "$1"
}

for scale in 1.0 1.5; do
    shoot "$old_program" "$scale" "$work/old-$scale.png"
    shoot build/mossbright "$scale" "$work/new-$scale.png"
done
side_by_side "$out/panes-hinting-96dpi.png" "$work/old-1.0.png" "$work/new-1.0.png"
side_by_side "$out/panes-hinting-1.5.png" "$work/old-1.5.png" "$work/new-1.5.png"
ls "$out"/panes-hinting-*.png
