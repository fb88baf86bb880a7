#!/usr/bin/env bash
# Installs the build into a temporary root and checks that every file lands where the desktop
# looks for it, that the desktop entry and the metainfo pass the standard validators, and that
# the installed program runs. With --package also builds the Debian package and checks its
# dependencies and contents.
# Usage: check-install.sh BUILD_DIR APP_ID [--package]
set -euo pipefail
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
prefix="$root/usr/local"
expected=(
    bin/brivano
    bin/brivano-render
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/doc/brivano/README.md
    share/doc/brivano/LICENSE
    share/doc/brivano/screenshot.png
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
    [ -s "$prefix/$file" ] || fail "missing $file"
done
[ -x "$prefix/bin/brivano" ] || fail "brivano is not executable"
# Nothing outside the prefix.
outside=$(find "$root" -mindepth 1 -maxdepth 2 ! -path "$root/usr" ! -path "$root/usr/local")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

entry="$prefix/share/applications/$id.desktop"
desktop-file-validate "$entry" | { grep -v 'contains more than one main category' || true; } |
    { if grep .; then fail "desktop-file-validate"; fi; }
grep -qx 'Exec=brivano %F' "$entry" || fail "Exec line"
grep -qx "Icon=$id" "$entry" || fail "Icon line"
for type in audio/mpeg audio/x-wav audio/ogg audio/flac audio/aac audio/mp4 audio/x-m4a \
    audio/x-ms-wma audio/x-mpegurl; do
    grep -q "^MimeType=.*$type;" "$entry" || fail "MIME type $type"
done
for category in AudioVideo Audio Music Education; do
    grep -q "^Categories=.*$category;" "$entry" || fail "category $category"
done
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo licence"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$prefix/share/doc/brivano/LICENSE" || fail "LICENSE text"
"$prefix/bin/brivano" --version | grep -q '^Brivano ' || fail "installed brivano --version"

if [ "${3:-}" = "--package" ]; then
    out=$(mktemp -d)
    trap 'rm -rf "$root" "$out"' EXIT
    (cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack"
    deb=$(ls "$out"/brivano_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libqt6widgets6 libportaudio2 libpulse0 libsoundtouch libfftw3-single3 libavcodec \
        libsqlite3 libqt6dbus6; do
        grep -q "$lib" <<<"$depends" || fail "package does not depend on $lib: $depends"
    done
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/brivano "./usr/share/applications/$id.desktop" \
        "./usr/share/metainfo/$id.metainfo.xml" "./usr/share/icons/hicolor/48x48/apps/$id.png"; do
        grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
    done
fi
echo "install tree OK"
