#include "DecimalNumber.h"

#include <charconv>
#include <system_error>

std::optional<std::int64_t> parseDigits(std::string_view text) {
    // from_chars takes a leading minus sign, which a count never has.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    return value;
}
