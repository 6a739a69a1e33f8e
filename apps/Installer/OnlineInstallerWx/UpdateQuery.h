#pragma once

#include <wx/string.h>

// The path of the update query for a zone offset in whole hours, with
// "&devel=1" when the developer switch is on. Nothing is percent-encoded.
wxString updateQueryPath(int utcOffsetHours, bool developer);

// A zone offset in minutes east of UTC as whole hours, truncated toward zero.
int wholeHoursOf(long offsetMinutes);

// The local zone's offset from UTC at this moment, daylight saving included,
// in whole hours truncated toward zero.
int localUtcOffsetHours();

// Takes the download address out of the update server's answer: the text after
// "url=" and one separator character, up to and including the first ".exe" or
// ".dmg" after it (or to the end of the answer without either). False when the
// answer holds no "url=".
bool findDownloadAddress(const wxString& answer, wxString* address);
