#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The most mirrors an answer names that are tried.
const std::size_t MOST_MIRRORS = 3;

// Further addresses of the same package in the answer (mirrors), after the
// download address: each " mirror=", one separator character and an address
// taken as the download address is, at most MOST_MIRRORS of them, in their
// order ("version=2 url=|A.dmg| mirror=|B.dmg|"). An installer that reads
// only the download address reads such an answer as it always has.
std::vector<std::string> findMirrorAddresses(const std::string& answer,
                                             const std::string& packageExtension);
