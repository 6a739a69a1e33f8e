/*
 * Splits text at line feeds or a separator and compares its ends, byte by byte.
 */
#include "TextLines.h"

std::vector<std::string> linesOf(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (lines.size() < most && start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        // At most one carriage return goes: "a\r\r\n" gives "a\r", and a last "a\r" without a line
        // feed gives "a".
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

std::vector<std::string> piecesOf(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // After a separator at the very end, start equals the size, which substr accepts: "a,"
        // gives "a" and "".
        pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size is compared first, since the subtraction would wrap for a shorter text and substr
    // would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
