// Fixed texts and names of the application shell.
#pragma once

namespace brivano::app {

inline constexpr char kApplicationTitle[] = "Brivano";
// Shown after the version in the window title.
inline constexpr char kMakerNotice[] = " - KELDORA";
// The data folder lies in these two folders under the documents folder.
inline constexpr char kMakerFolder[] = "KELDORA";
inline constexpr char kProductFolder[] = "Brivano";
inline constexpr char kDefaultPlaylistName[] = "demoPlayList.m3u";
inline constexpr char kCurrentPlaylistCaption[] = "Current Playlist: ";

} // namespace brivano::app
