#pragma once

// Texts in the user's language with values put in them as text: a catalogue's
// translation can never make a value be read as anything but text, nor ask
// for values that are not there.

#include <wx/string.h>

#include <vector>

// Puts values into a format: each "%s" becomes the next value, each "%N$s"
// the Nth (from 1), "%%" a "%". False when the format holds any other "%",
// or names a value that is not given; text is then left as it was.
bool fillIn(const wxString& format, const std::vector<wxString>& values, wxString* text);

// The translation of englishFormat with the values put in (see fillIn), or
// the English format with them where the translation cannot take them. For
// the main thread, as the lookup is.
wxString translatedText(const char* englishFormat, const std::vector<wxString>& values);

// A text with a count in it, in English as its singular and plural forms.
struct CountedText {
    const char* singular;
    const char* plural;
};
// Marks a counted text for the catalogues (xgettext's keyword COUNTED_TEXT:1,2).
#define COUNTED_TEXT(singular, plural) \
    CountedText { singular, plural }

// The translation of the form that the user's language takes for count,
// with the values put in, as translatedText does.
wxString translatedCount(const CountedText& text, unsigned count,
                         const std::vector<wxString>& values);
