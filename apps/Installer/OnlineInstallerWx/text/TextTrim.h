#pragma once

// The text without blanks (space, tab, CR, LF) at either end; for std::string
// and wxString alike.
template <class Text>
Text trimmedBlanks(const Text& text) {
    const char* const blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == Text::npos) return Text();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
