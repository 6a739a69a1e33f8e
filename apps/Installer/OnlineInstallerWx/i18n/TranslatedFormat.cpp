#include "TranslatedFormat.h"

#include <wx/translation.h>

namespace {

// A placeholder of a format: "%%", "%s" or "%N$s".
struct Placeholder {
    bool percent = false;     // "%%"
    bool positional = false;  // "%N$s", naming value N-1
    size_t value = 0;
    size_t end = 0;  // just past it
};

// Reads the placeholder whose "%" is at format[at]; false for any other "%".
bool readPlaceholder(const wxString& format, size_t at, Placeholder* placeholder) {
    const size_t start = at + 1;
    const wxUniChar first = start < format.length() ? format[start] : wxUniChar(0);
    if (first == '%' || first == 's') {
        placeholder->percent = first == '%';
        placeholder->end = start + 1;
        return true;
    }
    size_t end = start;
    while (end < format.length() && format[end] >= '0' && format[end] <= '9') ++end;
    unsigned long position = 0;
    if (end == start || end + 1 >= format.length() || format[end] != '$' ||
        format[end + 1] != 's' || !format.Mid(start, end - start).ToULong(&position) ||
        position == 0)
        return false;
    placeholder->positional = true;
    placeholder->value = position - 1;
    placeholder->end = end + 2;
    return true;
}

// The translation with the values put in, or the English text with them
// where the translation cannot take them.
wxString filledIn(const wxString& translation, const char* english,
                  const std::vector<wxString>& values) {
    wxString filled;
    if (!fillIn(translation, values, &filled)) fillIn(wxString::FromUTF8(english), values, &filled);
    return filled;
}

}  // namespace

bool fillIn(const wxString& format, const std::vector<wxString>& values, wxString* text) {
    wxString filled;
    size_t next = 0;  // the value of the next "%s"
    for (size_t at = 0; at < format.length();) {
        if (format[at] != '%') {
            filled += format[at++];
            continue;
        }
        Placeholder placeholder;
        if (!readPlaceholder(format, at, &placeholder)) return false;
        at = placeholder.end;
        if (placeholder.percent) {
            filled += '%';
            continue;
        }
        const size_t value = placeholder.positional ? placeholder.value : next++;
        if (value >= values.size()) return false;
        filled += values[value];
    }
    *text = filled;
    return true;
}

wxString translatedCount(const CountedText& text, unsigned count,
                         const std::vector<wxString>& values) {
    return filledIn(wxGetTranslation(text.singular, text.plural, count),
                    count == 1 ? text.singular : text.plural, values);
}

wxString translatedText(const char* englishFormat, const std::vector<wxString>& values) {
    return filledIn(wxGetTranslation(englishFormat), englishFormat, values);
}
