#!/bin/sh
# Starts tavlo on the sample sequence under a virtual X server, steps a few images with real
# key presses (Page Up), and saves PNG screenshots of the main window and the Video Viewer.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to ./build (it must hold src/tavlo and sample/img0000.pgm); OUT_DIR
# defaults to BUILD_DIR/screenshots. Needs xvfb, xdotool and imagemagick. Settings go to a
# scratch directory, never to the user's own.
set -eu

build=${1:-build}
out=${2:-$build/screenshots}
tavlo=$build/src/tavlo
sample=$build/sample/img0000.pgm
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[ -x "$tavlo" ] || { echo "screenshot: no $tavlo; build first" >&2; exit 1; }
[ -f "$sample" ] || { echo "screenshot: no $sample; build the tavlo-sample target" >&2; exit 1; }
mkdir -p "$out"

scratch=$(mktemp -d)
xvfb_pid=
tavlo_pid=
cleanup() {
    [ -n "$tavlo_pid" ] && kill "$tavlo_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# Main window at the left, the viewer beside it, so that neither hides the other.
mkdir -p "$scratch/config/Ostrel Pelorn"
cat >"$scratch/config/Ostrel Pelorn/Tavlo.conf" <<'CONF'
[Windows]
MF1=0
MF2=0
MF3=480
MF4=640
VV1=660
VV2=0
VV3=350
VV4=450
CONF

display=:$(( 90 + $$ % 100 ))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
i=0
until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done

XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=xcb "$tavlo" "$(realpath "$sample")" \
    >"$scratch/tavlo.log" 2>&1 &
tavlo_pid=$!

find_window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
main=$(find_window '^img0000\.pgm - Tavlo$')
viewer=$(find_window '^Video Viewer')
if [ -z "$main" ] || [ -z "$viewer" ]; then
    echo "screenshot: the windows did not appear; tavlo said:" >&2
    cat "$scratch/tavlo.log" >&2
    exit 1
fi
sleep 1

# Real key presses (through the X server's test extension) into the focused main window:
# Page Up four times.
xdotool windowfocus --sync "$main"
sleep 0.3
for step in 1 2 3 4; do
    xdotool key Prior
    sleep 0.3
done
sleep 0.5

import -window "$main" "$out/main-window.png"
import -window "$viewer" "$out/video-viewer.png"
import -window root -crop 1120x560+0+0 "$out/desktop.png"
echo "main window title: $(xdotool getwindowname "$main")"
echo "viewer title:      $(xdotool getwindowname "$viewer")"
echo "screenshots in $out: main-window.png video-viewer.png desktop.png"
