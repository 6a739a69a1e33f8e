#pragma once

#include <cstddef>
#include <string>

// The length of the UTF-8 character that starts with lead, 0 if none does.
std::size_t utf8CharacterBytes(unsigned char lead);

// How many of the leading bytes are whole, valid UTF-8 characters: a body
// decodes up to the first byte that is not.
std::size_t validUtf8Length(const char* data, std::size_t size);

// The text with every control character, C0, DEL and C1 (U+0080 to U+009F,
// which a terminal may read as a command too), every bidirectional, format
// and line-separator character (U+202E, U+2066, U+2028, a byte order mark:
// they change what the text around them looks like), and every byte that is
// no part of a UTF-8 character, as one "?": server text as a person may be
// shown it.
std::string withControlsShown(const std::string& text);
