#!/usr/bin/env bash
# The two stretchers side by side with soundstretch and the rubberband command (its finer engine,
# -3), on generated signals at tempo -50 and at pitch +3:
# - tone, chord: level of everything but the wanted tones (a 440 Hz tone; 440 + 554 Hz), in dB
#   under them (lower is cleaner)
# - clicks: how long a click of a click train lasts after stretching (median time holding 90 % of
#   its energy, in ms; shorter is crisper)
# and render speed in times real time for a minute of music-like sound (fastest of RUNS).
#
#   bench/audio/compare_stretch.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:?usage: compare_stretch.sh BUILD_DIR [RUNS]}
runs=${2:-3}
render="$build/tools/render/brivano-render"
measure="$build/bench/audio/bench_stretch_quality"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() { ffmpeg -nostdin -v error -f lavfi -i "aevalsrc='$1':s=44100:d=8" -ac 2 -c:a pcm_s16le "$work/$2.wav"; }
gen "0.5*sin(2*PI*440*t)" tone
gen "0.3*sin(2*PI*440*t)+0.3*sin(2*PI*554.365*t)" chord
gen "if(lt(mod(n\,11025)\,1)\,0.9\,0)" clicks

# stretch TOOL CASE IN OUT
stretch() {
    local tool=$1 case=$2 in=$3 out=$4
    local tempo=0 pitch=0 mult=1
    if [ "$case" = tempo ]; then tempo=-50; mult=0.5; else pitch=3; fi
    case $tool in
    standard) "$render" "$in" -o "$out" --float --tempo $tempo --pitch $pitch ;;
    finer) "$render" "$in" -o "$out" --float --tempo $tempo --pitch $pitch --engine finer ;;
    soundstretch) soundstretch "$in" "$out" -tempo=$tempo -pitch=$pitch >/dev/null 2>&1 ;;
    rubberband) rubberband -q -3 -T $mult -p $pitch "$in" "$out" >/dev/null 2>&1 ;;
    esac
}

raw() { ffmpeg -nostdin -v error -y -i "$1" -f f32le -ac 1 -ar 44100 "$2"; }

printf 'load average %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %-6s %10s %10s %10s\n' tool case "tone dB" "chord dB" "click ms"
for case in tempo pitch; do
    for tool in standard finer soundstretch rubberband; do
        row=()
        for sig in tone chord clicks; do
            stretch $tool $case "$work/$sig.wav" "$work/out.wav"
            raw "$work/out.wav" "$work/out.raw"
            if [ $case = tempo ]; then f=1; period=0.5; else f=1.189207; period=0.25; fi
            case $sig in
            tone) row+=("$("$measure" tones "$work/out.raw" "$(echo "440*$f" | bc -l)")") ;;
            chord) row+=("$("$measure" tones "$work/out.raw" "$(echo "440*$f" | bc -l)" "$(echo "554.365*$f" | bc -l)")") ;;
            clicks) row+=("$("$measure" clicks "$work/out.raw" $period)") ;;
            esac
        done
        printf '%-14s %-6s %10s %10s %10s\n' $tool $case "${row[@]}"
    done
done

# Render speed on a minute of two moving tones with some noise, tempo -50 and pitch +3 together.
ffmpeg -nostdin -v error -f lavfi \
    -i "aevalsrc='0.3*sin(2*PI*(220+60*sin(2*PI*0.1*t))*t)+0.2*sin(2*PI*(660+120*sin(2*PI*0.07*t))*t)|0.3*sin(2*PI*(330+50*sin(2*PI*0.13*t))*t)+0.2*sin(2*PI*(880+90*sin(2*PI*0.05*t))*t)':s=44100:d=60" \
    -c:a pcm_s16le "$work/music.wav"
best() {
    local fastest=999999
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s.%N)
        fastest=$(echo "if ($t1 - $t0 < $fastest) $t1 - $t0 else $fastest" | bc -l)
    done
    printf '%.1f x real time (%.2f s)\n' "$(echo "60 / $fastest" | bc -l)" "$fastest"
}
echo "render speed, 60 s at tempo -50 pitch +3, best of $runs:"
printf '  %-36s ' "brivano-render --engine standard"; best "$render" "$work/music.wav" -o "$work/o.wav" --tempo -50 --pitch 3
printf '  %-36s ' "brivano-render --engine finer"; best "$render" "$work/music.wav" -o "$work/o.wav" --tempo -50 --pitch 3 --engine finer
printf '  %-36s ' "brivano-render --engine finer --threads 1"; best "$render" "$work/music.wav" -o "$work/o.wav" --tempo -50 --pitch 3 --engine finer --threads 1
printf '  %-36s ' "soundstretch"; best soundstretch "$work/music.wav" "$work/o.wav" -tempo=-50 -pitch=3
printf '  %-36s ' "rubberband -3"; best rubberband -q -3 -T 0.5 -p 3 "$work/music.wav" "$work/o.wav"
