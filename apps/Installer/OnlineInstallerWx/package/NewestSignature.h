#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The signing time of the newest package this user's installer has verified,
// kept in the user's state folder, so that a network that serves an older
// signed package (an old release, replayed) is refused. A signing time in
// seconds since 1970.

// A signing time is remembered at most this far after the user's clock: a
// signature dated in the future (a signing machine's wrong clock, a
// compromised key) may open, but never freezes later releases for longer.
const std::int64_t MOST_SECONDS_AHEAD = std::int64_t{24} * 60 * 60;

// The memory's file in the state folder, one for each channel (released
// runs, developer runs with -d: a developer package, often newer than the
// release, never makes a released run refuse the release) and each set of
// trusted keys (minisign key lines separated by spaces): a build that trusts
// other keys, a staging build say, never reads or writes another's memory.
std::string newestSignaturePath(const std::string& stateFolder, bool developerRun,
                                const std::string& publicKeys);

// The time kept at path, lowered to MOST_SECONDS_AHEAD after now; 0
// ("nothing seen yet") when there is no such file, or it is not this user's
// regular file with one link, or it does not hold a number alone.
std::int64_t newestSignatureSeen(const std::string& path, std::time_t now);

// Keeps signedAt (lowered to MOST_SECONDS_AHEAD after now) at path when it is
// newer than the time kept there: written whole to a new file that then takes
// the path's place, so that a run that ends half-way leaves the old time.
// False when it could not be kept.
bool rememberNewestSignature(const std::string& path, std::int64_t signedAt, std::time_t now);
