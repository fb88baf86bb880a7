#!/usr/bin/env bash
# Renders the program's icon (data/icons/brivano.svg) into the PNG sizes of the hicolor theme
# (data/icons/hicolor/SIZExSIZE/apps/icon.png; the install renames them after the application id).
# Run after changing the SVG; needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" brivano.svg -o "hicolor/${size}x${size}/apps/icon.png"
done
