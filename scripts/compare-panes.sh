#!/usr/bin/env bash
# Takes the pictures of docs/panes.md: the main window of the program built
# from this tree beside the one built from an older commit whose panes were
# WebKit views, both at 96 dpi on one Xvfb under openbox, with the same
# roster (a long Japanese name, a name in kana, a name with markup in it and
# enough ICQ contacts for a scroll bar) and the test kit's indicator server
# answering through http_proxy; then the same with http_proxy pointing at a
# closed port, so that every picture fails; then what a right click and a
# pointer resting on a failed picture show in each.
#   scripts/compare-panes.sh [OLD_COMMIT [OUTPUT_DIR]]   (default: fbe6e81 docs)
# The old commit is built in a throwaway worktree that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

if [ -z "${MOSSBRIGHT_COMPARE_DISPLAY:-}" ]; then
    old_commit=${1:-fbe6e81}
    out=${2:-docs}
    # The old program needs the WebKit headers to build.
    ensure_packages xvfb xauth xdotool x11-utils openbox imagemagick fonts-dejavu-core \
        libwebkit2gtk-4.1-dev
    BUILD_TARGETS="mossbright serve-indicators" configure_and_build build -DMOSSBRIGHT_BUILD_TESTS=ON
    build_old_program "$old_commit"
    mkdir -p "$out"
    MOSSBRIGHT_COMPARE_DISPLAY=1 tests/support/with-xvfb.sh scripts/compare-panes.sh \
        "$old_tree/build/mossbright" "$out" "$old_commit"
    exit
fi

old_program=$1 out=$2 old_commit=$3
source scripts/desktop-session.sh
start_session build
# Nothing listens on port 1: every picture is refused.
closed=http://127.0.0.1:1/

# The roster, in the settings file's own form (Shift-JIS, CR LF).
roster() {
    local k
    printf 'Mossbright用設定ファイル\r\n'
    printf '%s=%s\r\n' ICQNum 3456789 ICQName 山田太郎 ICQNum 87654321 ICQName Taro
    for k in $(seq 1 14); do printf '%s=%s\r\n' ICQNum $((100000 + k)) ICQName "ICQ友達$k"; done
    printf '%s=%s\r\n' YahooNum taro_yamada YahooName 花子 \
        YahooNum long_name YahooName とても長い名前の山田花子さん東京都渋谷区神南一丁目在住 \
        YahooNum kana YahooName やまだはなこさんのおともだち YahooNum hanako YahooName Hanako \
        OdigoNum 4242 OdigoName '<b>x</b> & y' OdigoNum 777 OdigoName 次郎 OdigoNum 99 OdigoName Jiro
}

# start PROGRAM PROXY: runs the program from a fresh program directory; sets
# program (its pid) and main (its window) once the window is framed.
start() {
    local dir
    # The pointer out of the way: resting on a picture would show its tooltip.
    xdotool mousemove 0 0
    dir=$(mktemp -d "$work/program.XXXXXX")
    mkdir -m 0700 "$dir/runtime"
    cp "$1" "$dir/mossbright"
    roster | iconv -f UTF-8 -t CP932 >"$dir/mb.inf"
    env HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" http_proxy="$2" no_proxy= \
        "$dir/mossbright" >"$dir/log" 2>&1 &
    program=$!
    pids+=("$program")
    main=$(wait_for "the main window" first_window_named Mossbright)
    wait_for "the main window's frame" has_property -id "$main" _NET_FRAME_EXTENTS
    # The pages and their pictures: a few hundred milliseconds here.
    sleep 3
}
stop() {
    kill "$program"
    wait "$program" 2>/dev/null || true
}

# shoot FILE [EXTRA]: the main window's inside, or with EXTRA pixels of the
# screen right of and below it for a menu that reaches out of the window; the
# screen's black there is made a light grey.
shoot() {
    local extra=${2:-0} x y width height
    eval "$(xwininfo -id "$main" | awk -F: '
        /Absolute upper-left X/ {print "x=" $2 + 0} /Absolute upper-left Y/ {print "y=" $2 + 0}
        /  Width/ {print "width=" $2 + 0} /  Height/ {print "height=" $2 + 0}')"
    local outside=()
    [ "$extra" -eq 0 ] || outside=(-fill '#dcdcdc' -region "${extra}x$((height + extra))+$width+0"
        -opaque black -region "${width}x$extra+0+$height" -opaque black +region)
    import -silent -window root "$work/root.png"
    convert "$work/root.png" -crop "$((width + extra))x$((height + extra))+$x+$y" +repage \
        "${outside[@]}" "$1"
    origin_x=$x origin_y=$y
}

# A place in the window, in its own coordinates: the first picture of a pane
# and an empty spot of the Odigo pane, the same in both programs.
point() { xdotool mousemove "$((origin_x + $1))" "$((origin_y + $2))"; }

for side in old new; do
    [ "$side" = old ] && binary=$old_program || binary=build/mossbright
    start "$binary" "$proxy"
    shoot "$work/$side-good.png"
    stop

    start "$binary" "$closed"
    shoot "$work/$side-broken.png"
    point 330 180
    sleep 0.3
    xdotool click 3
    sleep 1
    shoot "$work/$side-right-click.png" 30
    xdotool key Escape
    point 248 58
    sleep 0.3
    point 249 59
    sleep 2
    shoot "$work/$side-hover.png"
    stop
done

# side_by_side OUT LEFT RIGHT: the two pictures at their own pixels, each
# under a caption.
side_by_side() {
    local out=$1
    shift
    local captioned=() caption picture
    for picture in "$@"; do
        caption="WebKit pane ($old_commit)"
        [[ "$picture" == */new-* ]] && caption="own pane (litehtml, cairo, pango)"
        convert "$picture" -background white -gravity north -splice 0x20 -font DejaVu-Sans \
            -pointsize 12 -fill black -annotate +0+3 "$caption" -bordercolor white -border 4 \
            "$picture.captioned.png"
        captioned+=("$picture.captioned.png")
    done
    convert "${captioned[@]}" +append "$out"
}
side_by_side "$out/panes-webkit-vs-own-96dpi.png" "$work/old-good.png" "$work/new-good.png"
side_by_side "$out/panes-broken-webkit-vs-own-96dpi.png" "$work/old-broken.png" "$work/new-broken.png"
side_by_side "$work/right.png" "$work/old-right-click.png" "$work/new-right-click.png"
side_by_side "$work/hover.png" "$work/old-hover.png" "$work/new-hover.png"
convert "$work/right.png" "$work/hover.png" -background white -append \
    "$out/panes-pointer-webkit-vs-own-96dpi.png"
ls "$out"/panes-*-96dpi.png
