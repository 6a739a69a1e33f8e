#include "TranslatedFormat.h"

#include <wx/translation.h>

#include <map>
#include <string>
#include <vector>

namespace {

const wxString FLAGS = "-+ #0'";
const wxString DIGITS = "0123456789";
const std::size_t MOST_WIDTH_DIGITS = 2;
// Length modifiers, longest first.
const char* const LENGTHS[] = {"hh", "ll", "h", "l", "L", "q", "j", "z", "t"};

// One placeholder: the argument it takes (counted from 1, 0 where it names
// none) and the kind of that argument.
struct Placeholder {
    unsigned long position = 0;
    std::string kind;
};

// The kind of argument a conversion takes; empty for one the installer never
// formats with.
std::string conversionKind(wxUniChar conversion) {
    if (!conversion.IsAscii()) {
        return std::string();
    }
    switch (static_cast<char>(conversion.GetValue())) {
        case 'd':
        case 'i':
            return "int";
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            return "unsigned";
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return "double";
        case 'c':
            return "char";
        case 's':
            return "string";
        case 'p':
            return "pointer";
        default:
            return std::string();
    }
}

// Skips the characters of set from at on.
void skipAny(const wxString& text, std::size_t* at, const wxString& set) {
    while (*at < text.length() && set.Find(text[*at]) != wxNOT_FOUND) {
        ++*at;
    }
}

// Skips a width or precision; false for one wider than the installer allows,
// which could make a label of any length.
bool skipNumber(const wxString& format, std::size_t* at) {
    const std::size_t start = *at;
    skipAny(format, at, DIGITS);
    return *at - start <= MOST_WIDTH_DIGITS;
}

// Reads the placeholder whose "%" is just before at; false for one that is
// none the installer formats with.
bool readPlaceholder(const wxString& format, std::size_t* at, Placeholder* placeholder) {
    const std::size_t digitsStart = *at;
    skipAny(format, at, DIGITS);
    if (*at > digitsStart && *at < format.length() && format[*at] == '$') {
        if (!format.Mid(digitsStart, *at - digitsStart).ToULong(&placeholder->position) ||
            placeholder->position == 0) {
            return false;
        }
        ++*at;
    } else {
        *at = digitsStart;  // those digits were a width
    }
    skipAny(format, at, FLAGS);
    if (!skipNumber(format, at)) {
        return false;
    }
    if (*at < format.length() && format[*at] == '.') {
        ++*at;
        if (!skipNumber(format, at)) {
            return false;
        }
    }
    std::string length;
    for (const char* modifier : LENGTHS) {
        if (format.compare(*at, wxStrlen(modifier), modifier) == 0) {
            length = modifier;
            *at += length.size();
            break;
        }
    }
    if (*at >= format.length()) {
        return false;
    }
    const std::string kind = conversionKind(format[*at]);
    ++*at;
    placeholder->kind = kind.empty() ? kind : length + kind;
    return !kind.empty();
}

// The kind of each argument, by its position; false for a format that is not
// a valid one, holds a NUL or mixes numbered and unnumbered placeholders.
bool argumentKinds(const wxString& format, std::map<unsigned long, std::string>* kinds) {
    if (format.find(wxUniChar(0)) != wxString::npos) {
        return false;  // formatting would end there, and see other placeholders
    }
    bool numbered = false;
    bool unnumbered = false;
    unsigned long next = 1;
    for (std::size_t at = 0; at < format.length();) {
        if (format[at++] != '%') {
            continue;
        }
        if (at < format.length() && format[at] == '%') {
            ++at;
            continue;
        }
        Placeholder placeholder;
        if (!readPlaceholder(format, &at, &placeholder)) {
            return false;
        }
        (placeholder.position == 0 ? unnumbered : numbered) = true;
        if (placeholder.position == 0) {
            placeholder.position = next++;
        }
        const auto known = kinds->find(placeholder.position);
        if (known != kinds->end() && known->second != placeholder.kind) {
            return false;  // one argument taken as two kinds
        }
        (*kinds)[placeholder.position] = placeholder.kind;
    }
    return !(numbered && unnumbered);
}

}  // namespace

bool samePlaceholders(const wxString& format, const wxString& english) {
    std::map<unsigned long, std::string> formatKinds;
    std::map<unsigned long, std::string> englishKinds;
    return argumentKinds(format, &formatKinds) && argumentKinds(english, &englishKinds) &&
           formatKinds == englishKinds;
}

wxString translatedFormat(const char* englishFormat) {
    const wxString english = wxString::FromUTF8(englishFormat);
    const wxString translated = wxGetTranslation(englishFormat);
    return samePlaceholders(translated, english) ? translated : english;
}
