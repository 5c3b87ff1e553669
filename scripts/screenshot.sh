#!/bin/sh
# First, tavlo starts on the sample sequence as on a first start, with no stored window places,
# and the whole screen is saved (first-start.png): the windows side by side.
# Then it starts tavlo on the sample sequence under a virtual X server, steps a few images with real
# key presses (Page Up), and saves PNG screenshots of the main window and the Video Viewer.
# Then, with real keys and clicks, it types persons and gestures into the two listers, adds a
# Layer 3 from the Windows menu, selects images on its strip, makes an event by double-clicking
# a gesture, narrows its stroke and lets the viewer show the event's name; it saves the
# listers, the layer and the whole desktop. Last it sets the layer's person, makes a second
# event, and saves the layer with both, the Event Lister and the help window (F1).
#
#   scripts/screenshot.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to ./build (it must hold src/tavlo and sample/img0000.pgm); OUT_DIR
# defaults to BUILD_DIR/screenshots. Needs xvfb, xdotool and imagemagick. Settings and recovery
# files go to a scratch directory, never to the user's own.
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

display=:$(( 90 + $$ % 100 ))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
i=0
until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done

find_window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# A first start: no settings at all. The Event Lister is opened from the Windows menu (Alt+F,
# four times Right (past Edit, View and Tools) to Windows, where the first item is active, three times Down to the fourth)
# so that its place shows too.
mkdir -p "$scratch/first"
XDG_CONFIG_HOME=$scratch/first XDG_DATA_HOME=$scratch/first QT_QPA_PLATFORM=xcb "$tavlo" \
    "$(realpath "$sample")" >"$scratch/first.log" 2>&1 &
tavlo_pid=$!
first_main=$(find_window '^img0000\.pgm - Tavlo$')
[ -n "$first_main" ] || { echo "screenshot: no first start; tavlo said:" >&2; cat "$scratch/first.log" >&2; exit 1; }
find_window '^Person/Modality Lister$' >/dev/null
sleep 1
xdotool windowfocus --sync "$first_main"
sleep 0.3
for key in alt+f Right Right Right Right Down Down Down Return; do
    xdotool key "$key"
    sleep 0.3
done
sleep 1
import -window root "$out/first-start.png"
kill "$tavlo_pid" 2>/dev/null || true
wait "$tavlo_pid" 2>/dev/null || true
tavlo_pid=

# Main window at the left, the viewer beside it, the listers at the right; the Layer 3 goes
# below them all. None hides another.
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
GW1=1120
GW2=0
GW3=280
GW4=280
PM1=1120
PM2=300
PM3=180
PM4=280
CONF

XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data QT_QPA_PLATFORM=xcb "$tavlo" \
    "$(realpath "$sample")" >"$scratch/tavlo.log" 2>&1 &
tavlo_pid=$!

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
echo "main window title: $(xdotool getwindowname "$main")"
echo "viewer title:      $(xdotool getwindowname "$viewer")"

# The vocabularies: each name typed into a lister's edit field (which has the focus when its
# window gets it) and added with Enter, the listers' default button.
gestures=$(find_window '^Gesture/Action Lister$')
persons=$(find_window '^Person/Modality Lister$')
type_into() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
    xdotool type --delay 20 "$2"
    xdotool key Return
    sleep 0.3
}
type_into "$persons" "subject 1"
type_into "$persons" "left_hand"
type_into "$gestures" "wave"
type_into "$gestures" "point"
type_into "$gestures" "grasp"

# Windows > Add Annotation Layer > Layer 3 - Gestures/Actions with the keyboard: Alt+F opens
# File, four times Right goes on (past Edit, View and Tools) to Windows, Up wraps round to its last item (the submenu),
# Right opens it, Down reaches Layer 3. Then the name, confirmed with Enter.
xdotool windowfocus --sync "$main"
sleep 0.3
for key in alt+f Right Right Right Right Up Right Down Return; do
    xdotool key "$key"
    sleep 0.3
done
sleep 0.5
xdotool type --delay 20 "hands"
xdotool key Return
layer=$(find_window '^Annotation Layer 3 - hands$')
[ -n "$layer" ] || { echo "screenshot: the Layer 3 did not appear" >&2; exit 1; }
xdotool windowmove --sync "$layer" 0 520
sleep 0.5

# Clicks inside the windows. The strip's places follow from its layout: the sample's pictures
# are 640 x 480, so each thumbnail is 160 wide with a gap of (W - 960) / 12 on either side, in
# a layer W pixels wide; position i shows image (current - 3 + i). The places of the list entry
# and of the buttons were measured with Qt's Fusion style and DejaVu Sans at 96 dpi; with
# other fonts the clicks may miss, which the titles printed at the end show.
layer_width=$(xdotool getwindowgeometry "$layer" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
gap=$(( (layer_width - 960) / 12 ))
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
thumbnail() { click_at "$layer" $(( gap + $1 * (160 + 2 * gap) + 80 )) 60; }
# (The buttons sit below the strip and the band of event bars under it.)
shift_thumbnail() {
    xdotool keydown shift
    thumbnail "$1"
    xdotool keyup shift
}
# The current image is 4: positions 0 to 5 show images 1 to 6. Select 2 to 5, double-click
# "wave" (the third entry) to make the event, then stroke start 3 and stroke end 4.
thumbnail 1
shift_thumbnail 4
xdotool mousemove --window "$gestures" 40 102
sleep 0.1
xdotool click --repeat 2 --delay 60 1
sleep 0.4
thumbnail 2
click_at "$layer" 699 236  # Stroke Start
thumbnail 3
click_at "$layer" 794 236  # Stroke Stop
shift_thumbnail 4          # images 4 and 5 stay selected
click_at "$layer" 951 228  # Show on Viewer
# The viewer reads the box when it next paints: one image on and back.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Prior
sleep 0.3
xdotool key Next
sleep 1

import -window "$gestures" "$out/gesture-lister.png"
import -window "$persons" "$out/person-lister.png"
import -window "$layer" "$out/layer3.png"
import -window "$viewer" "$out/video-viewer-caption.png"
import -window root -crop 1400x830+0+0 "$out/desktop.png"

# The layer's person: a double-click on "subject_1", the person lister's second entry (the
# entries are 14 pixels apart).
double_click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.1
    xdotool click --repeat 2 --delay 60 1
    sleep 0.4
}
double_click_at "$persons" 40 88
# A second event, "point" (the gesture lister's second entry), on images 6 to 9 with its stroke
# on 7 and 8: three images on, the strip shows images 4 to 9.
page_keys() {
    xdotool windowfocus --sync "$main"
    sleep 0.3
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}
page_keys Prior Prior Prior
thumbnail 2
shift_thumbnail 5
double_click_at "$gestures" 40 88
thumbnail 3
click_at "$layer" 699 236  # Stroke Start
thumbnail 4
click_at "$layer" 794 236  # Stroke Stop
# Two images back (image 5) the strip shows images 2 to 7: the first event whole, the second
# one's start. Sel. Stroke then selects the stroke of the event at image 5.
page_keys Next Next
click_at "$layer" 1003 194  # Sel. Stroke
sleep 0.5
import -window "$layer" "$out/layer3-events.png"

# Windows > EventLister with the keyboard, as at the first start. Then Tab to Refresh and Space
# to press it, so that the list is filled however the lister starts.
page_keys alt+f Right Right Right Right Down Down Down Return
lister=$(find_window '^Event Lister$')
[ -n "$lister" ] || { echo "screenshot: the Event Lister did not appear" >&2; exit 1; }
# Wide enough for a whole line in the fixed-width face.
xdotool windowsize --sync "$lister" 1000 220
xdotool windowfocus --sync "$lister"
sleep 0.3
xdotool key Tab
sleep 0.2
xdotool key space
sleep 0.5
import -window "$lister" "$out/event-lister.png"

# F1 in the main window: the user manual, where the program has one to show.
page_keys F1
help=$(timeout 5 xdotool search --sync --onlyvisible --name '^Tavlo User Manual$' | head -n 1 || true)
if [ -n "$help" ]; then
    sleep 1
    import -window "$help" "$out/help-window.png"
else
    echo "screenshot: F1 showed no user manual; no help-window.png" >&2
fi

echo "gesture lister:    $(xdotool getwindowname "$gestures")"
echo "person lister:     $(xdotool getwindowname "$persons")"
echo "layer:             $(xdotool getwindowname "$layer")"
echo "screenshots in $out: first-start.png main-window.png video-viewer.png" \
    "gesture-lister.png person-lister.png layer3.png video-viewer-caption.png desktop.png" \
    "layer3-events.png event-lister.png help-window.png"
