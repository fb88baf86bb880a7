#!/usr/bin/env bash
# Dropouts between the program and the sound server under load: plays a minute at tempo -30,
# pitch +3 with the equaliser on (bench_live cpu) while two busy processes keep both cores loaded,
# records the null sink's monitor with parec, and counts silent gaps longer than 5 ms and clicks
# (a sample-to-sample jump more than eight times the largest the recording's music makes in
# 99.9 % of its samples). Words after RUNS go to bench_live cpu: `finer` plays with the Finer
# stretcher at tempo -50, pitch +3. Run it under scripts/with-sound-server.sh:
#   scripts/with-sound-server.sh bench/audio/dropouts.sh build/bench/audio/bench_live [RUNS] [finer]
set -euo pipefail

bench=${1:?path of bench_live}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
monitor="$(pactl get-default-sink).monitor"

for run in $(seq "$runs"); do
    # Other work on the machine spoils the figure: its load is printed beside each run.
    echo "run $run: load average $(cut -d' ' -f1-3 /proc/loadavg) before the busy processes"
    yes >/dev/null & busy1=$!
    yes >/dev/null & busy2=$!
    parec -d "$monitor" --format=float32le --rate=44100 --channels=2 --raw \
        >"$folder/run$run.raw" & recorder=$!
    "$bench" cpu 60 "$@" >"$folder/run$run.log" 2>&1 || true
    kill "$recorder" "$busy1" "$busy2"
    wait "$recorder" "$busy1" "$busy2" 2>/dev/null || true
    grep -hE "stretcher|CPU time|late frames" "$folder/run$run.log" || true
    python3 - "$folder/run$run.raw" "$run" <<'PY'
import array, sys
samples = array.array('f')
with open(sys.argv[1], 'rb') as f:
    samples.frombytes(f.read())
left, right = samples[0::2], samples[1::2]
frames = len(left)
sounding = [i for i in range(frames) if left[i] != 0.0 or right[i] != 0.0]
if not sounding:
    print(f"run {sys.argv[2]}: nothing recorded")
    sys.exit()
first, last = sounding[0], sounding[-1]
# Gaps: runs of exact silence in both channels inside the played minute.
gaps, longest, run = 0, 0, 0
for i in range(first, last + 1):
    if left[i] == 0.0 and right[i] == 0.0:
        run += 1
    else:
        if run > 220:  # 5 ms
            gaps += 1
            longest = max(longest, run)
        run = 0
# Clicks: jumps far beyond the music's own, counted once per 10 ms.
jumps = sorted(abs(left[i] - left[i - 1]) for i in range(first + 1, last + 1))
limit = 8 * jumps[int(len(jumps) * 0.999)]
clicks, quiet_until = 0, -1
for i in range(first + 1, last + 1):
    if i > quiet_until and max(abs(left[i] - left[i - 1]), abs(right[i] - right[i - 1])) > limit:
        clicks += 1
        quiet_until = i + 441
print(f"run {sys.argv[2]}: {(last - first) / 44100:.1f} s recorded, {gaps} gaps over 5 ms "
      f"(longest {longest / 44.1:.1f} ms), {clicks} clicks")
PY
done
