#!/usr/bin/env bash
# Runs a command with a PulseAudio server whose null sink is a real output device for PortAudio
# (through ALSA's pulse plugin); what is played can be recorded from the sink's monitor.
# An already running server is used as it is.
set -euo pipefail

if ! pactl info >/dev/null 2>&1; then
    pulseaudio -D -n --load=module-null-sink --load=module-native-protocol-unix \
        --exit-idle-time=-1 2>/dev/null || true
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
fi
# The tests that play sound fail rather than skip when they find no server under this script.
export BRIVANO_REQUIRE_SOUND=1
exec "$@"
