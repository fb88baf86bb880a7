// The overview of a file kept in the data folder, so that a file opened again shows its waveform
// at once: one small file per audio file, named by the file's fingerprint.
//
// Layout (little-endian): the magic "BRVPEAKS", version (u32), fingerprint (64 bytes, Latin-1,
// zero-padded), length in frames (i64), frames per bucket (u32), bucket count (u32), CRC-32 of
// everything after the magic except this field (u32), then `count` pairs of i16 (min, max).
// A file that is short, long, damaged, of another version or bucket size, or made for another
// fingerprint reads as nothing, and the overview is computed again and written over it.
//
// Thread: any; files are read and written whole.
#pragma once

#include "waveform/Peaks.h"

#include <QString>
#include <optional>
#include <vector>

namespace brivano::waveform {

struct Overview {
    std::int64_t frames = 0; // the file's length as decoded to its end
    std::vector<PeakPair> peaks;
};

// "<folder>/<fingerprint>.peaks"; empty when the fingerprint cannot name a cache file.
QString PeakCachePath(const QString& folder, const QString& fingerprint);

std::optional<Overview> ReadPeakCache(const QString& path, const QString& fingerprint);
// Written to a temporary name and renamed over the old file; makes the folder. False when it
// could not be written (the overview then is only computed again next time).
bool WritePeakCache(const QString& path, const QString& fingerprint, const Overview& overview);

} // namespace brivano::waveform
