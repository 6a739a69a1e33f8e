#pragma once

#include <cstdint>
#include <string_view>

// Reads text as a non-negative decimal number: ASCII digits alone (no sign, no
// blank), at least one, within a signed 64-bit number. False for anything else.
bool parseDigits(std::string_view text, std::int64_t* number);
