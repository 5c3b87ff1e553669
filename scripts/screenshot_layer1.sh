#!/bin/sh
# Opens the sample sequence's first picture in a segmentation layer under a virtual X server,
# outlines the hand with mouse clicks, presses FIT and saves PNG pictures of the dialog:
# layer1-clicked.png, layer1-fit.png, layer1-other.png and layer1-zoomed.png. Prints how far the points lie from
# the hand's true outline as placed, as inserted and after FIT.
#
#   scripts/screenshot_layer1.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to ./build (it must hold tests/gui/tavlo_layer1_screenshot and
# sample/img0000.pgm); OUT_DIR defaults to BUILD_DIR/screenshots. Without xvfb-run the pictures
# are made on Qt's offscreen platform instead.
set -eu

build=${1:-build}
out=${2:-$build/screenshots}
program=$build/tests/gui/tavlo_layer1_screenshot
sample=$build/sample/img0000.pgm
[ -x "$program" ] || {
    echo "screenshot_layer1: no $program; build the tavlo_layer1_screenshot target" >&2
    exit 1
}
[ -f "$sample" ] || { echo "screenshot_layer1: no $sample; build the tavlo-sample target" >&2; exit 1; }
mkdir -p "$out"

if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
        env QT_QPA_PLATFORM=xcb "$program" "$sample" "$out"
else
    QT_QPA_PLATFORM=offscreen "$program" "$sample" "$out"
fi
