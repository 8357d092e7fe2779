#!/usr/bin/env bash
# Draws the program's PNG icons with rsvg-convert (Debian's librsvg2-bin):
# the hicolor sizes a desktop asks for, the 32 px one also being the main
# window's icon. A size with a drawing of its own, on its pixel grid
# (mossbright-16.svg, -22.svg, -24.svg: mossbright.svg scaled down that far
# blurs away), is drawn from it; every other size from mossbright.svg. The
# PNGs are kept in the source tree so that building needs no SVG renderer;
# run this again after changing a drawing (the install test fails while they
# differ from it).
#   data/icons/render.sh [DIRECTORY]   (default: data/icons itself)
set -euo pipefail
cd "$(dirname "$0")"
out=${1:-.}
for size in 16 22 24 32 48 64 128 256; do
    drawing=mossbright-$size.svg
    [ -f "$drawing" ] || drawing=mossbright.svg
    rsvg-convert --width "$size" --height "$size" --output "$out/mossbright-$size.png" "$drawing"
done
