#!/bin/sh
# Remakes the user guide's pictures in docs/images/ from the generated sample sequence: builds
# what the picture scripts need, runs scripts/screenshot.sh (the real program under a virtual X
# server, driven by keys and clicks) and scripts/screenshot_layer1.sh (a segmentation layer
# driven by the Qt test library) into a scratch folder, and keeps the pictures the guide shows,
# trimmed and compressed.
#
#   bash scripts/screenshots.sh [BUILD_DIR]
#
# BUILD_DIR defaults to ./build and is configured when it is not yet. Needs xvfb, xdotool and
# imagemagick. Look at every picture before committing it: each must show what its paragraph in
# docs/user-guide.md describes.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
images=docs/images
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j2 --target tavlo tavlo-sample tavlo_layer1_screenshot

raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT INT TERM
sh scripts/screenshot.sh "$build" "$raw"
sh scripts/screenshot_layer1.sh "$build" "$raw"

mkdir -p "$images"
# Every picture is at most 700 pixels wide, so that it fits the help window without scrolling
# sideways. Window pictures are flat colours and compress well as they are; pictures that are
# mostly the sample's textured background are cut to 64 colours, which keeps them a fraction of
# the size and still shows every line and dot.
keep() {  # keep SOURCE NAME [COLOURS]
    convert "$raw/$1" -resize '700x>' -strip +dither -colors "${3:-256}" \
        -define png:compression-level=9 "$images/$2"
    echo "$images/$2: $(wc -c <"$images/$2") bytes"
}

# The first start is a picture of the whole screen, cut to the windows (the desktop around them
# is black).
if [ -f "$raw/first-start.png" ]; then
    convert "$raw/first-start.png" -trim +repage "$raw/first-start-trimmed.png"
    keep first-start-trimmed.png first-start.png 128
else
    echo "screenshots: no first-start.png was made" >&2
fi

# The two listers side by side on the windows' grey.
convert "$raw/gesture-lister.png" -size 12x1 xc:'#efefef' "$raw/person-lister.png" \
    -background '#efefef' -gravity north +append "$raw/listers.png"
keep listers.png listers.png
# The Layer 3 window has empty room below its controls: cut to what it shows.
convert "$raw/layer3-events.png" -bordercolor 'rgb(239,239,239)' -border 1 -fuzz 1% -trim +repage -border 6 \
    "$raw/layer3-trimmed.png"
keep layer3-trimmed.png layer3-events.png 64
keep video-viewer-caption.png viewer-caption.png 64
keep event-lister.png event-lister.png
keep layer1-fit.png layer1-contour.png 64
keep layer1-other.png layer1-other-contours.png 64
keep layer1-fingertips.png layer1-fingertips.png 64
keep layer1-box-drag.png layer1-box-drag.png 64
keep layer1-box.png layer1-box.png 64
keep layer1-tracked.png layer1-tracked.png 64
if [ -f "$raw/layer1-track-stopped.png" ]; then
    keep layer1-track-stopped.png layer1-track-stopped.png 64
else
    echo "screenshots: no layer1-track-stopped.png was made (it needs xvfb-run)" >&2
fi
if [ -f "$raw/help-window.png" ]; then
    keep help-window.png help-window.png
else
    echo "screenshots: no help-window.png was made" >&2
fi
echo "total: $(cat "$images"/*.png | wc -c) bytes in $images"
