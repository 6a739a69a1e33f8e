#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text's lines without their line ends ("\n" or "\r\n"), at most `most`
// of them; a last line without a line feed counts.
std::vector<std::string> linesOf(const std::string& text, std::size_t most = std::string::npos);

// The pieces of the text between separators, empty ones too ("a,,b": "a", "",
// "b"; "": "").
std::vector<std::string> piecesOf(const std::string& text, char separator);

bool startsWith(std::string_view text, std::string_view start);
bool endsWith(std::string_view text, std::string_view end);
