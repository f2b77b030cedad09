#!/bin/sh
# Redraws the artwork in resources/ and assembles the emblem GIF. The button
# strips and the panel come at 1x and at 2x ("strip_help@2x.png"), which the
# window uses on screens of two device pixels per pixel.
# Needs a Qt 6 development setup (with qt6-svg-dev) and ImageMagick's convert;
# the results are committed, so an ordinary build needs neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
res=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O1 -fPIC -o "$work/drawart" "$here/drawart.cpp" $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
mkdir -p "$work/frames"
QT_QPA_PLATFORM=offscreen "$work/drawart" "$res" "$work/frames"

# Every frame carries its own delay, disposal and offset; the first one is
# the whole 90 x 110 picture, the rest only the part that changes.
set --
while read -r file delay dispose x y; do
    set -- "$@" -dispose "$dispose" -delay "$delay" -page "90x110+$x+$y" "$work/frames/$file"
done < "$work/frames/frames.txt"
convert -comment "KalmoClipBoard emblem" "$@" -loop 0 "$res/emblem.gif"

# The desktop's icons, installed into the hicolor theme.
mkdir -p "$res/icons"
QT_QPA_PLATFORM=offscreen "$work/drawart" --desktop-icons "$res/icons"
echo "artwork written to $res"
