// The transport's texts: the Play button's caption and the status bar's hint of what the space
// bar does next.
#pragma once

namespace brivano::practice {

inline constexpr char kPlayFromStartText[] = "<SPACE> Play from start";   // before any load
inline constexpr char kStartAudioText[] = "<spacebar> Start Audio";       // after a load
inline constexpr char kStopAudioText[] = "<spacebar> Stop Audio";         // while playing
inline constexpr char kContinueAudioText[] = "<spacebar> Continue Audio"; // paused or ended

inline constexpr char kPlayCaption[] = " Play";
inline constexpr char kStopCaption[] = " Stop";

inline constexpr char kNoAudioText[] = "No Audio";
constexpr int kNoAudioMs = 1000;

} // namespace brivano::practice
