#include "Utf8Text.h"

#include <algorithm>

namespace {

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

namespace {

// The code point of a whole UTF-8 character of length bytes.
char32_t codePoint(const char* data, std::size_t length) {
    static const unsigned char LEAD_BITS[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t point = static_cast<unsigned char>(data[0]) & LEAD_BITS[length];
    for (std::size_t i = 1; i < length; ++i)
        point = (point << 6) | (static_cast<unsigned char>(data[i]) & 0x3f);
    return point;
}

// Characters that change how the text around them is shown without being
// seen: controls (C0, DEL, C1), the bidirectional marks, embeddings, overrides
// and isolates (U+202E turns "gpj.exe" around), the line and paragraph
// separators, invisible joiners, the byte order mark and the other format
// characters.
bool changesTheDisplay(char32_t point) {
    const struct {
        char32_t first, last;
    } ranges[] = {{0x00, 0x1f},     {0x7f, 0x9f},     {0xad, 0xad},      {0x061c, 0x061c},
                  {0x180e, 0x180e}, {0x200b, 0x200f}, {0x2028, 0x202e},  {0x2060, 0x206f},
                  {0xfeff, 0xfeff}, {0xfff9, 0xfffb}, {0xe0000, 0xe007f}};
    for (const auto& range : ranges)
        if (point >= range.first && point <= range.last) return true;
    return false;
}

}  // namespace

std::string withControlsShown(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const bool whole =
            validUtf8Length(text.data() + at, std::min(length, text.size() - at)) == length;
        if (!whole || changesTheDisplay(codePoint(text.data() + at, length))) {
            shown += '?';
            at += whole ? length : 1;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}
