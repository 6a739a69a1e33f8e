#pragma once

// Formats in the user's language that are safe to format with: a catalogue's
// translation of a format counts only when it takes the same arguments.

#include <wx/string.h>

// Whether a format takes the same arguments as another: as many, each of the
// same kind, in the order of the other's placeholders ("%2$s" may name them in
// another order). False for anything that takes arguments in a way the
// installer never formats with ("%*d", "%n"), with a width or precision of
// more than two digits, and for a format that is no valid one ("%" at the
// end, an unknown conversion, a NUL).
bool samePlaceholders(const wxString& format, const wxString& english);

// The format in the user's language, or the English one where the translation
// takes other arguments: a faulty catalogue never makes the toolkit assert,
// crash or print garbage. For the main thread, as the lookup is.
wxString translatedFormat(const char* englishFormat);
