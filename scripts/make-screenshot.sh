#!/bin/sh
# Renders docs/screenshot.png: the real window, offscreen, with a generated minute of music-like
# sound (a plucked bass on every half second over a slowly swelling fifth) loaded, its waveform
# and a loop region. Run from the repository after building the target window_screenshot.
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "aevalsrc='0.55*exp(-7*mod(t,0.5))*sin(2*PI*(110+55*(mod(floor(t/4),2)))*t)+0.18*(1+sin(t/3))*(sin(2*PI*330*t)+sin(2*PI*495*t))/2':s=44100:d=60" \
    -ac 2 -c:a libmp3lame -b:a 128k "$work/Practice Groove.mp3"
QT_QPA_PLATFORM=offscreen "$build/tests/app/window_screenshot" "$work/Practice Groove.mp3" docs/screenshot.png
