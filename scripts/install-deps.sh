#!/usr/bin/env bash
# Installs the Debian packages that building and running need (dbus-send shows a file selected in
# the file manager), when any is missing; with --test
# also what the tests and benchmarks need (a PulseAudio server with a null sink, the ffmpeg,
# soundstretch and rubberband commands, the desktop-entry and metainfo validators, a private D-Bus
# session). The desktop's own sound server is left alone when only running the player.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config make
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libsoundtouch-dev librubberband-dev portaudio19-dev libpulse-dev libasound2-dev libjack-jackd2-dev libfftw3-dev
    libsqlite3-dev zlib1g-dev libssl-dev
    libgtest-dev libbenchmark-dev
    dbus-bin
)
if [ "${1:-}" = "--test" ]; then
    packages+=(ffmpeg soundstretch rubberband-cli pulseaudio pulseaudio-utils libasound2-plugins)
    # The install test: the desktop's validators and the Debian package tools; the media-key
    # tests: a private D-Bus session.
    packages+=(desktop-file-utils appstream dpkg-dev file fakeroot dbus-daemon)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
