#include "Utf8Text.h"

#include <algorithm>

namespace {
// U+0080 to U+009F are 0xc2 followed by 0x80 to 0x9f.
const unsigned char C1_LAST_SECOND_BYTE = 0x9f;

// The range the second byte of a sequence must lie in: it excludes overlong
// forms, UTF-16 surrogates and code points beyond U+10FFFF.
bool validSecondByte(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xe0:
            return second >= 0xa0 && second <= 0xbf;
        case 0xed:
            return second >= 0x80 && second <= 0x9f;
        case 0xf0:
            return second >= 0x90 && second <= 0xbf;
        case 0xf4:
            return second >= 0x80 && second <= 0x8f;
        default:
            return second >= 0x80 && second <= 0xbf;
    }
}

}  // namespace

std::size_t utf8CharacterBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

std::size_t validUtf8Length(const char* data, std::size_t size) {
    std::size_t valid = 0;
    while (valid < size) {
        const unsigned char lead = static_cast<unsigned char>(data[valid]);
        const std::size_t length = utf8CharacterBytes(lead);
        if (length == 0 || length > size - valid) break;
        bool whole =
            length == 1 || validSecondByte(lead, static_cast<unsigned char>(data[valid + 1]));
        for (std::size_t i = 2; whole && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(data[valid + i]);
            whole = next >= 0x80 && next <= 0xbf;
        }
        if (!whole) break;
        valid += length;
    }
    return valid;
}

std::string withControlsShown(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const bool whole =
            validUtf8Length(text.data() + at, std::min(length, text.size() - at)) == length;
        const bool control = lead < ' ' || lead == 0x7f ||
                             (lead == 0xc2 && whole &&
                              static_cast<unsigned char>(text[at + 1]) <= C1_LAST_SECOND_BYTE);
        if (!whole || control) {
            shown += '?';
            at += whole ? length : 1;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}
