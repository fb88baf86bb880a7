#!/usr/bin/env bash
# Export speed in times real time: a minute of a 440 Hz tone rendered at tempo -50, pitch +3 with
# the equaliser on, as "Export Audio..." renders it (one part per core but one, which playback
# keeps), with each stretcher and into WAV and MP3. Output seconds per second of wall time.
#   bench/audio/export_speed.sh build [RUNS]
set -euo pipefail

build=${1:?build folder}
runs=${2:-3}
render="$build/tools/render/brivano-render"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
threads=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 44100 \
    "$folder/minute.wav"
echo "input 60 s, output 120 s at tempo -50; $threads part(s) side by side"
for engine in standard finer; do
    for format in wav mp3; do
        best=0
        for _ in $(seq "$runs"); do
            start=$(date +%s.%N)
            "$render" "$folder/minute.wav" -o "$folder/out.$format" --tempo -50 --pitch 3 \
                --eq 12,10,9,10,10,11,10,9 --engine "$engine" --threads "$threads"
            end=$(date +%s.%N)
            speed=$(python3 -c "print(f'{120 / ($end - $start):.1f}')")
            best=$(python3 -c "print(max($best, $speed))")
            printf '%s %s: %s x real time\n' "$engine" "$format" "$speed"
        done
        printf '%s %s: best %s x real time\n' "$engine" "$format" "$best"
    done
done
