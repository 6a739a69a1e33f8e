#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The signing time (seconds since 1970) of the newest package this user's
// installer has verified, kept in the user's state folder, so that a network
// that serves an older signed package (an old release, replayed) is refused.

// A time is remembered at most this far after the user's clock: a signature
// dated in the future (a wrong clock, a compromised key) may open, but never
// freezes later releases for longer.
const std::int64_t MOST_SECONDS_AHEAD = std::int64_t{24} * 60 * 60;

// The memory's file in the state folder: one for each channel (a developer
// package, often newer than the release, never makes a released run refuse
// the release) and each set of trusted keys (a staging build never reads or
// writes the memory of a build that trusts other keys).
std::string newestSignaturePath(const std::string& stateFolder, bool developerRun,
                                const std::string& publicKeys);

// The time kept at path, lowered to MOST_SECONDS_AHEAD after now; 0 ("nothing
// seen yet") without this user's regular file with one link that holds a
// number alone.
std::int64_t newestSignatureSeen(const std::string& path, std::time_t now);

// Keeps signedAt (lowered as above) at path when it is newer than the time
// kept there, replacing the file whole (see replaceFileWhole); false when it
// could not be kept.
bool rememberNewestSignature(const std::string& path, std::int64_t signedAt, std::time_t now);
