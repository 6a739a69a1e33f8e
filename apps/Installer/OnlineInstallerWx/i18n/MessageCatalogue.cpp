#include "MessageCatalogue.h"

#include <cstdint>

namespace {

const std::uint32_t MAGIC = 0x950412de;
const std::uint32_t SWAPPED_MAGIC = 0xde120495;
const std::size_t HEAD_BYTES = 28;
const std::size_t ENTRY_BYTES = 8;  // length and offset
const char* const CHARSET_FIELD = "charset=";
const char* const PLURAL_FORMS_FIELD = "Plural-Forms:";
const std::size_t MOST_PLURAL_FORMS_BYTES = 256;
const int MOST_PLURAL_FORMS_NESTING = 16;

// The catalogue's 32-bit words, in its own byte order.
struct Words {
    const std::string& bytes;
    bool swapped;

    std::uint32_t at(std::size_t offset) const {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[offset + i]);
            word |= std::uint32_t{byte} << (swapped ? 8 * (3 - i) : 8 * i);
        }
        return word;
    }
};

// Whether a table of count entries at offset lies inside the file and each of
// its strings does too, NUL-terminated.
bool tableIsSound(const std::string& bytes, const Words& words, std::uint64_t offset,
                  std::uint64_t count) {
    if (offset + count * ENTRY_BYTES > bytes.size()) return false;
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        const std::uint64_t length = words.at(offset + entry * ENTRY_BYTES);
        const std::uint64_t start = words.at(offset + entry * ENTRY_BYTES + 4);
        if (start + length >= bytes.size() || bytes[start + length] != '\0') return false;
    }
    return true;
}

// The string of an entry of a sound table.
std::string entryText(const std::string& bytes, const Words& words, std::uint64_t offset,
                      std::uint64_t entry) {
    const std::uint32_t length = words.at(offset + entry * ENTRY_BYTES);
    const std::uint32_t start = words.at(offset + entry * ENTRY_BYTES + 4);
    return bytes.substr(start, length);
}

// A plural-forms line short enough, and nested shallowly enough, that the
// toolkit's parser, which descends once per level, stays within bounds.
bool pluralFormsAreBounded(const std::string& header) {
    const std::size_t start = header.find(PLURAL_FORMS_FIELD);
    if (start == std::string::npos) return true;
    const std::string line = header.substr(start, header.find('\n', start) - start);
    int nesting = 0;
    for (const char c : line) {
        nesting += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (nesting > MOST_PLURAL_FORMS_NESTING) return false;
    }
    return line.size() <= MOST_PLURAL_FORMS_BYTES;
}

}  // namespace

bool isSoundCatalogue(const std::string& bytes) {
    if (bytes.size() < HEAD_BYTES || bytes.size() > MOST_CATALOGUE_BYTES) return false;
    const std::uint32_t magic = Words{bytes, false}.at(0);
    if (magic != MAGIC && magic != SWAPPED_MAGIC) return false;
    const Words words{bytes, magic == SWAPPED_MAGIC};
    const std::uint64_t count = words.at(8);
    const std::uint64_t originals = words.at(12);
    const std::uint64_t translations = words.at(16);
    if ((words.at(4) >> 16) != 0 || count == 0 || !tableIsSound(bytes, words, originals, count) ||
        !tableIsSound(bytes, words, translations, count))
        return false;
    // The header is the translation of the empty message, which sorts first.
    if (!entryText(bytes, words, originals, 0).empty()) return false;
    const std::string header = entryText(bytes, words, translations, 0);
    return header.find(CHARSET_FIELD) != std::string::npos && pluralFormsAreBounded(header);
}
