// The one number reader of header values: Content-Range's numbers and the
// signature's timestamp.
#include "DecimalNumber.h"
#include "FuzzText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> read = parseDigits(text);
    if (!read) {
        return 0;
    }
    const std::int64_t number = *read;
    fuzzCheck(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos,
              "digits alone");
    fuzzCheck(number >= 0, "never negative");
    const std::string digits = std::to_string(number);
    // This wraps round when the text is shorter than the digits, so the size comparison has to
    // come first below. For "007" the digits are "7" and leading is 2; for "000" one zero is kept
    // as the number and the search finds no other digit.
    const std::size_t leading = text.size() - digits.size();
    fuzzCheck(text.size() >= digits.size() && text.substr(leading) == digits &&
                  text.find_first_not_of('0') >= leading,
              "reads back");
    return 0;
}
