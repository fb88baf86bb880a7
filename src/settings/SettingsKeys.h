// Names and defaults of everything "settings.ini" holds, in one place.
#pragma once

namespace brivano::settings {

inline constexpr char kSettingsFileName[] = "settings.ini";

inline constexpr char kSectionSettings[] = "SETTINGS";
inline constexpr char kKeyVolume[] = "volume";             // volume slider, 0..100
inline constexpr char kKeyReadEqPitch[] = "readeqpitch";   // 1 = apply stored pitch/EQ on load
inline constexpr char kKeyReadSpectrum[] = "readspectrum"; // 0 = no spectrum drawing
inline constexpr char kKeyCurrentPlaylist[] = "currentplaylist";
inline constexpr char kKeyStretch[] = "stretch"; // 0 = Standard stretcher, 1 = Finer

// Keys "1" to "10", key k holding recent slot k - 1; an empty value is a free slot.
inline constexpr char kSectionRecentFiles[] = "RECENTFILES";
inline constexpr int kRecentSlotCount = 10;

inline constexpr double kDefaultVolume = 100.0;
inline constexpr int kDefaultReadEqPitch = 1;
inline constexpr int kDefaultReadSpectrum = 1;
// Files written before the choice existed read as Standard, the lighter one for live playback.
inline constexpr int kDefaultStretch = 0;
// The current playlist defaults to empty text.

} // namespace brivano::settings
