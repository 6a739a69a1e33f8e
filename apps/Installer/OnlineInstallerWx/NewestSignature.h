#pragma once

#include <wx/string.h>

#include <cstdint>

// The signing time of the newest package this user's installer has verified,
// kept in a file of the private folder, so that a network that serves an
// older signed package (an old release, replayed) is refused. A signing time
// in seconds since 1970.

// The file's name in the private folder, one for released runs and one for
// developer runs (-d): a developer package, often newer than the release,
// never makes a released run refuse the release.
const char* newestSignatureFileName(bool developerRun);

// The time kept at path; 0 ("nothing seen yet") when there is no such file,
// or it is not this user's regular file with one link, or it does not hold
// a number alone.
std::int64_t newestSignatureSeen(const wxString& path);

// Keeps signedAt at path when it is newer than the time kept there: written
// whole to a new file that then takes the path's place, so that a run that
// ends half-way leaves the old time. False when it could not be kept.
bool rememberNewestSignature(const wxString& path, std::int64_t signedAt);
