#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads text as a non-negative decimal number: ASCII digits alone (no sign, no
// blank), at least one, within a signed 64-bit number; none for anything else.
std::optional<std::int64_t> parseDigits(std::string_view text);
