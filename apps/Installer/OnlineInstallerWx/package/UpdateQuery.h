#pragma once

#include <optional>
#include <string>

// The path of the update query for a zone offset in whole hours, the
// operating system the build names ("o=", "mac" by default) and the installer
// build ("b="), with "&devel=1" when the developer switch is on. Nothing is
// percent-encoded.
std::string updateQueryPath(int utcOffsetHours, bool developer, const std::string& os,
                            const std::string& build);

// A zone offset in minutes east of UTC as whole hours, truncated toward zero.
int wholeHoursOf(long offsetMinutes);

// The local zone's offset from UTC at this moment, daylight saving included,
// in whole hours truncated toward zero.
int localUtcOffsetHours();

// The extension of a package file name: from its last "." on (".dmg").
std::string packageExtension(const std::string& packageFileName);

// Takes the download address out of the update server's answer: the text after
// "url=" and one separator character, up to and including the first ".exe",
// ".dmg" or packageExtension (".deb", say) after it, whichever comes first (or
// to the end of the answer without any). None when the answer holds no
// "url=".
std::optional<std::string> findDownloadAddress(const std::string& answer,
                                               const std::string& packageExtension);
