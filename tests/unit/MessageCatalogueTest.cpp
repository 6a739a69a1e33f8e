/*
 * Checks which message catalogues isSoundCatalogue lets through. A well-formed catalogue is built
 * in memory, then damaged one field at a time or rebuilt with an unusual header, so each row fails
 * for a single reason. The verdict has to come from the bytes alone, before a toolkit follows any
 * offset in them.
 */
#include "Locales.h"
#include "MessageCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string HEADER = "Content-Type: text/plain; charset=UTF-8\n";
const std::vector<std::pair<std::string, std::string>> ENTRIES = {{"Warning", "Warnung"}};

// Overwrites four bytes of a copy; offset + 4 must not exceed the size.
std::string withWord(std::string bytes, std::size_t offset, std::uint32_t word) {
    std::memcpy(&bytes[offset], &word, sizeof word);  // little-endian, as the fixture's
    return bytes;
}

// "(((...n...)))": a plural-forms expression nested depth levels deep.
std::string nestedPluralForms(std::size_t depth) {
    // A depth of 2 gives "plural=((n != 1));". The limit lies between 16 and 17; the row with
    // 200000 stands for input that could exhaust the stack of a recursive parser.
    return HEADER + "Plural-Forms: nplurals=2; plural=" + std::string(depth, '(') + "n != 1" +
           std::string(depth, ')') + ";\n";
}

TEST(MessageCatalogue, OnlyASoundLayoutIsHandedToTheToolkit) {
    const std::string sound = catalogueBytes(HEADER, ENTRIES);
    std::string unterminated = sound;
    unterminated.back() = 'x';  // the last string loses its NUL
    // In the catalogue format the word at 8 is the number of messages and the one at 12 the place
    // of the first table. That table starts at 28 here with the first string's length, followed by
    // its offset at 32.
    const struct {
        const char* name;
        std::string bytes;
        bool sound;
    } cases[] = {
        {"as msgfmt lays it out", sound, true},
        {"big-endian", catalogueBytes(HEADER, ENTRIES, true), true},
        {"plural forms of German",
         catalogueBytes(HEADER + "Plural-Forms: nplurals=2; plural=(n != 1);\n", ENTRIES), true},
        {"empty", "", false},
        {"garbage", std::string(4096, '\x5a'), false},
        {"other magic", withWord(sound, 0, 0x950412df), false},
        {"other revision", withWord(sound, 4, 0x00010000), false},
        {"no messages", withWord(sound, 8, 0), false},
        {"more messages than the file holds", withWord(sound, 8, 0x10000000), false},
        {"table beyond the file", withWord(sound, 12, 0xfffffff0), false},
        {"string beyond the file", withWord(sound, 28 + 4, 0xfffffff0), false},
        {"string longer than the file", withWord(sound, 28, 0x7fffffff), false},
        {"truncated", sound.substr(0, sound.size() / 2), false},
        {"unterminated string", unterminated, false},
        {"header without charset", catalogueBytes("Content-Type: text/plain\n", ENTRIES), false},
        {"no header first", catalogueBytes("", {{"Warning", "Warnung"}}), false},
        {"plural forms nested 200000 deep", catalogueBytes(nestedPluralForms(200000), ENTRIES),
         false},
        {"plural forms nested 17 deep", catalogueBytes(nestedPluralForms(17), ENTRIES), false},
        {"plural forms nested 16 deep", catalogueBytes(nestedPluralForms(16), ENTRIES), true},
        {"plural forms too long",
         catalogueBytes(
             HEADER + "Plural-Forms: nplurals=2; plural=n" + std::string(300, ' ') + "!= 1;\n",
             ENTRIES),
         false},
        {"over 1 MiB",
         catalogueBytes(HEADER, {{"Warning", std::string(MOST_CATALOGUE_BYTES, 'x')}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sound, isSoundCatalogue(c.bytes)) << c.name;
    }
}

}  // namespace
