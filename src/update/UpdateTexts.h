// The fixed English texts of the update check, in one place so that the dialog and the logic
// cannot drift apart.
#pragma once

namespace brivano::update {

inline constexpr char kTextCurrentVersion[] = "Current Program Version: ";
inline constexpr char kTextNewVersionAvailable[] = "New Version Available: ";
inline constexpr char kTextLatestVersion[] = "You have the latest version.";
inline constexpr char kTextDownloadLink[] = "Download latest Version";
inline constexpr char kTextUpdatesReady[] = "Updates Ready To Install";
inline constexpr char kTextNotConnected[] = "You are not connected to the Internet!";
inline constexpr char kTextConnectionError[] = "Connection Error";
inline constexpr char kTextUrlNotFound[] = "Update URL Location not found!";

// Failures of the authenticity check and of saving the download. A failed check always means the
// download is gone, so the texts say so.
inline constexpr char kTextSignatureMissing[] =
    "The downloaded update has no signature, so it cannot be trusted.\nIt has been deleted.";
inline constexpr char kTextSignatureInvalid[] =
    "The downloaded update failed the authenticity check.\nIt has been deleted.";
inline constexpr char kTextKeyInvalid[] =
    "This program's update key is damaged, so no update can be verified.\n"
    "The download has been deleted.";
inline constexpr char kTextInsecureRedirect[] =
    "The update server redirected to an insecure address; the transfer was refused.";
inline constexpr char kTextInstallerMissing[] =
    "The downloaded update is missing. Please download it again.";
// The desktop found no program to open the verified download; %1 is where it is kept.
inline constexpr char kTextInstallerNotStarted[] =
    "The downloaded update could not be started.\nIt is kept in %1";

} // namespace brivano::update
