#!/usr/bin/env bash
# Takes the screenshots in docs/: the main window, the roster editor, its
# add-contact dialog and the about window, each cropped to the window with
# its frame, at text scale 1.0 and 1.5 (GDK_DPI_SCALE). The real program
# runs on an Xvfb of its own under openbox, with a small roster beside it and
# its panes' images served by the test kit's indicator server; the windows
# are opened with the keyboard as a user would.
#   scripts/screenshots.sh [BUILD_DIR [OUTPUT_DIR]]   (default: build docs, both
#   relative to the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

build=${1:-build}
out=${2:-docs}

if [ -z "${MOSSBRIGHT_SCREENSHOT_DISPLAY:-}" ]; then
    ensure_packages xvfb xauth xdotool x11-utils openbox imagemagick
    BUILD_TARGETS="mossbright serve-indicators" configure_and_build "$build" -DMOSSBRIGHT_BUILD_TESTS=ON
    mkdir -p "$out"
    # Again on a display of its own, so that no other window gets in a picture.
    exec env MOSSBRIGHT_SCREENSHOT_DISPLAY=1 tests/support/with-xvfb.sh scripts/screenshots.sh "$build" "$out"
fi

source scripts/desktop-session.sh
start_session "$build"

# The roster shown, in the settings file's own form: Shift-JIS, CR LF.
roster() {
    printf 'Mossbright用設定ファイル\r\n'
    printf '%s=%s\r\n' ICQNum 3456789 ICQName 山田太郎 ICQNum 87654321 ICQName Taro \
        YahooNum taro_yamada YahooName 花子 YahooNum hanako YahooName Hanako \
        OdigoNum 4242 OdigoName Jiro OdigoNum 777 OdigoName 次郎
}

# window_named TITLE: the id of the visible window with exactly that title.
# A search meeting a window that goes away meanwhile fails; it is tried again.
window_named() {
    wait_for "a window named $1" first_window_named "$1"
}

# shoot WINDOW FILE: the window with its frame, once the window manager has
# framed it and the program has drawn it.
shoot() {
    wait_for "the frame of $2" has_property -id "$1" _NET_FRAME_EXTENTS
    sleep 1
    import -silent -frame -window "$1" "$2"
    echo "$2"
}

# start SCALE: starts the program from a fresh program directory at that
# text scale; prints the main window's id once its pages are in.
start() {
    local scale=$1 dir
    dir=$(mktemp -d "$work/program.XXXXXX")
    mkdir -m 0700 "$dir/runtime"
    cp "$build/mossbright" "$dir/"
    roster | iconv -f UTF-8 -t CP932 >"$dir/mb.inf"
    env GDK_DPI_SCALE="$scale" XDG_RUNTIME_DIR="$dir/runtime" http_proxy="$proxy" no_proxy= \
        "$dir/mossbright" >"$dir/log" 2>&1 &
    pids+=($!)
    program=$!
    main=$(window_named Mossbright)
}

for scale in 1.0 1.5; do
    start "$scale"
    shoot "$main" "$out/screenshot-main-$scale.png"
    # 編集 → 追加／削除, then ユーザ追加 (next after 保存, which has the focus).
    xdotool windowactivate --sync "$main" key --clearmodifiers alt+e Return
    editor=$(window_named 追加／削除)
    shoot "$editor" "$out/screenshot-editor-$scale.png"
    xdotool windowactivate --sync "$editor" key Tab space
    shoot "$(window_named 追加)" "$out/screenshot-add-$scale.png"
    kill "$program"
    wait "$program" || true

    start "$scale"
    # ヘルプ → バージョン情報.
    xdotool windowactivate --sync "$main" key --clearmodifiers alt+h a
    shoot "$(window_named 製品情報)" "$out/screenshot-about-$scale.png"
    kill "$program"
    wait "$program" || true
done
