#pragma once

#include <string>

// Decodes the %XX sequences of text into bytes; false for a malformed
// sequence or a decoded NUL, which no name or credential may hold.
bool percentDecoded(const std::string& text, std::string* decoded);
