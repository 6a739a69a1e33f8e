#pragma once

#include <string>

// The text without blanks (space, tab, CR, LF) at either end; for std::string
// and wxString alike.
template <class Text>
Text trimmedBlanks(const Text& text) {
    const char* const blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == Text::npos) return Text();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The text with ASCII capitals made small, as HTTP compares its tokens;
// every other byte as it is, whatever the locale.
inline std::string asciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
