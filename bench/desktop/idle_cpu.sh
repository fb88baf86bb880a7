#!/usr/bin/env bash
# CPU time and thread wake-ups of the whole program: idle with a file loaded and stopped, then
# playing it at tempo -30 (set through the media-key interface) with the spectrum shown. Runs the
# real program offscreen on a private session bus, against the sound server the caller provides:
#   scripts/with-sound-server.sh bench/desktop/idle_cpu.sh build [SECONDS]
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Documents" "$work/run"
chmod 700 "$work/run"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=600" -ac 2 "$work/tone.mp3"

# The program gets a home and runtime folder of its own (a fresh data folder, its own instance
# lock); the sound server stays the caller's.
server=$(pactl info | sed -n 's/^Server String: //p')
case "$server" in /*) server="unix:$server" ;; esac
export PULSE_SERVER="$server" PULSE_COOKIE="$HOME/.config/pulse/cookie"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
export BUILD="$build" SECONDS_TO_MEASURE="$seconds" TONE="$work/tone.mp3"
exec dbus-run-session -- bash -c '
set -euo pipefail
"$BUILD/src/app/brivano" "$TONE" 2>"$HOME/stderr.txt" &
pid=$!
trap "kill $pid 2>/dev/null || true" EXIT
hz=$(getconf CLK_TCK)
cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
switches() {
    cat /proc/$pid/task/*/status | awk "/ctxt_switches/ {n += \$2} END {print n}"
}
measure() {
    local c0 s0 c1 s1
    c0=$(cpu); s0=$(switches)
    sleep "$SECONDS_TO_MEASURE"
    c1=$(cpu); s1=$(switches)
    awk -v c="$((c1 - c0))" -v hz="$hz" -v s="$SECONDS_TO_MEASURE" -v w="$((s1 - s0))" -v what="$1" \
        "BEGIN {printf \"%-52s %6.2f %% of a core, %6.1f thread wake-ups per second\\n\", what, 100 * c / hz / s, w / s}"
}
mpris() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.brivano /org/mpris/MediaPlayer2 "$@" >/dev/null ||
        { echo "the program said:"; cat "$HOME/stderr.txt"; exit 1; }
}
# Start-up, the first notices and the idle delay are over after this.
sleep 10
measure "idle, a file loaded and stopped, ${SECONDS_TO_MEASURE} s:"
mpris org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Rate variant:double:0.7
mpris org.mpris.MediaPlayer2.Player.Play
sleep 3
measure "playing at tempo -30 with the spectrum, ${SECONDS_TO_MEASURE} s:"
mpris org.mpris.MediaPlayer2.Player.Pause
sleep 8
measure "paused (device closed after the idle delay), ${SECONDS_TO_MEASURE} s:"
'
