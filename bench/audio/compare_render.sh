#!/usr/bin/env bash
# Render speed side by side: brivano-render at tempo -30, pitch +3 with the equaliser on, and
# soundstretch with the same tempo and pitch, on the same WAV (and brivano-render on an MP3 made
# from it, and on the WAV with the stretcher's quick search). soundstretch runs twice: with its own
# defaults, and with the player's 45 ms sequence (-seq=45), which makes the stretcher search for
# its joins more often; brivano-render always uses the player's settings. Runs each several times
# alternately and reports the fastest of each, so that other load on the machine disturbs the
# comparison as little as possible.
#
#   bench/audio/compare_render.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail

build=${1:?usage: compare_render.sh BUILD_DIR [SECONDS] [RUNS]}
seconds=${2:-300}
runs=${3:-5}
render="$build/tools/render/brivano-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Music-like material: two tones that move, with some noise, so that the stretcher has real work.
ffmpeg -nostdin -v error -f lavfi \
    -i "aevalsrc='0.3*sin(2*PI*(220+60*sin(2*PI*0.1*t))*t)+0.2*sin(2*PI*(660+120*sin(2*PI*0.07*t))*t)|0.3*sin(2*PI*(330+50*sin(2*PI*0.13*t))*t)+0.2*sin(2*PI*(880+90*sin(2*PI*0.05*t))*t)':s=44100:d=$seconds" \
    -f lavfi -i "anoisesrc=c=pink:a=0.05:d=$seconds:r=44100" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
    -c:a pcm_s16le "$work/in.wav"
ffmpeg -nostdin -v error -i "$work/in.wav" -c:a libmp3lame -q:a 2 "$work/in.mp3"

# Wall-clock and CPU seconds (user + system) of one run of a command: "wall cpu".
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}

# The fastest run (by wall clock) of a list of "wall cpu" lines.
best() { sort -g | head -1; }

ss=() ss45=() br_wav=() br_mp3=() br_quick=()
for _ in $(seq "$runs"); do
    ss+=("$(timed soundstretch "$work/in.wav" "$work/ss.wav" -tempo=-30 -pitch=3)")
    ss45+=("$(timed soundstretch "$work/in.wav" "$work/ss.wav" -tempo=-30 -pitch=3 -seq=45)")
    br_wav+=("$(timed "$render" "$work/in.wav" -o "$work/br.wav" --tempo -30 --pitch 3 --eq 12,11,10,9,9,10,11,12)")
    br_mp3+=("$(timed "$render" "$work/in.mp3" -o "$work/br.wav" --tempo -30 --pitch 3 --eq 12,11,10,9,9,10,11,12)")
    br_quick+=("$(timed "$render" "$work/in.wav" -o "$work/br.wav" --tempo -30 --pitch 3 --eq 12,11,10,9,9,10,11,12 --quick)")
done
read -r w_ss c_ss <<<"$(printf '%s\n' "${ss[@]}" | best)"
read -r w_ss45 c_ss45 <<<"$(printf '%s\n' "${ss45[@]}" | best)"
read -r w_wav c_wav <<<"$(printf '%s\n' "${br_wav[@]}" | best)"
read -r w_mp3 c_mp3 <<<"$(printf '%s\n' "${br_mp3[@]}" | best)"
read -r w_quick c_quick <<<"$(printf '%s\n' "${br_quick[@]}" | best)"

printf 'input: %s s of audio, best of %s runs; load average %s\n' "$seconds" "$runs" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
line() { # name wall cpu [compare]
    printf '%-36s %6.2f s wall %6.2f s CPU %6.1f x real time' "$1" "$2" "$3" "$(echo "$seconds / $2" | bc -l)"
    if [ -n "${4:-}" ]; then
        printf '  %5.1f %% / %5.1f %% of soundstretch' "$(echo "100 * $w_ss / $2" | bc -l)" \
            "$(echo "100 * $w_ss45 / $2" | bc -l)"
    fi
    printf '\n'
}
line "soundstretch (WAV, its defaults)" "$w_ss" "$c_ss"
line "soundstretch (WAV, -seq=45)" "$w_ss45" "$c_ss45"
echo "brivano-render, speed as a share of soundstretch with its defaults / with -seq=45:"
line "brivano-render (WAV, EQ on)" "$w_wav" "$c_wav" compare
line "brivano-render (MP3, EQ on)" "$w_mp3" "$c_mp3" compare
line "brivano-render (WAV, EQ, --quick)" "$w_quick" "$c_quick" compare
