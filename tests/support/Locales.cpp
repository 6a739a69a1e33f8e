/*
 * Builds language data for tests, either with the real tools or byte by byte. Locale folders come
 * from localedef and catalogues from msgfmt, both run through runQuietly, where exit status 0
 * alone counts as success. The folders sit in function-local statics, so they last until the test
 * process ends and a returned path stays usable after the call. catalogueBytes runs no program and
 * touches no file.
 */
#include "Locales.h"

#include "Minisign.h"
#include "TempDirectory.h"

#include <cstdint>
#include <filesystem>
#include <memory>

std::string generatedGermanLocales() {
    // A failure is kept as well: if localedef fails on the first call, later calls return the same
    // empty string without trying again.
    static const std::string folder = generatedLocale("de_DE");
    return folder;
}

std::string noGeneratedLocales() {
    static const TempDirectory folder("oi-no-locales");
    return folder.path();
}

std::string generatedLocale(const std::string& name) {
    static std::vector<std::unique_ptr<TempDirectory>> folders;
    // Each call adds a folder, even for a name asked for before; the static vector keeps the
    // earlier ones alive.
    folders.push_back(std::make_unique<TempDirectory>("oi-locales"));
    // glibc looks the locale up under its normalised name: "de_DE.utf8".
    const bool generated = runQuietly({"localedef", "-i", name, "-f", "UTF-8",
                                       folders.back()->file(name + ".utf8")}) == 0;
    return generated ? folders.back()->path() : std::string();
}

namespace {

// A C string literal of the po format.
std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        literal += c == '\n'  ? std::string("\\n")
                   : c == '"' ? std::string("\\\"")
                              : std::string(1, c);
    }
    return literal + "\"";
}

}  // namespace

bool compileCatalogue(const std::string& moPath,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    // The entry with the empty msgid is the catalogue's header; its charset tells msgfmt to read
    // the other entries as UTF-8.
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const auto& [english, translated] : entries) {
        po += "\nmsgid " + quoted(english) + "\nmsgstr " + quoted(translated) + "\n";
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(moPath).parent_path(), error);
    writeFile(moPath + ".po", po);
    const bool made = runQuietly({"msgfmt", "-o", moPath, moPath + ".po"}) == 0;
    std::filesystem::remove(moPath + ".po", error);
    return made;
}

std::string catalogueBytes(const std::string& header,
                           const std::vector<std::pair<std::string, std::string>>& entries,
                           bool bigEndian) {
    std::vector<std::pair<std::string, std::string>> all = {{"", header}};
    all.insert(all.end(), entries.begin(), entries.end());
    const std::uint32_t count = static_cast<std::uint32_t>(all.size());
    const std::uint32_t originals = 28;
    // With two entries, count is 3 because of the header: the originals' table starts at 28, the
    // translations' at 28 + 24 = 52, and the strings at 52 + 24 = 76.
    const std::uint32_t translations = originals + 8 * count;
    std::vector<std::uint32_t> words = {0x950412de, 0, count, originals, translations, 0, 0};
    std::string strings;
    std::uint32_t next = translations + 8 * count;
    std::vector<std::uint32_t> originalTable;
    std::vector<std::uint32_t> translationTable;
    for (const bool translated : {false, true}) {
        for (const auto& [english, text] : all) {
            const std::string& value = translated ? text : english;
            (translated ? translationTable : originalTable)
                .push_back(static_cast<std::uint32_t>(value.size()));
            (translated ? translationTable : originalTable).push_back(next);
            // The tables hold lengths without the closing NUL, but next must step over it: "abc"
            // is listed as 3 and moves next by 4.
            strings += value + '\0';
            next += static_cast<std::uint32_t>(value.size()) + 1;
        }
    }
    words.insert(words.end(), originalTable.begin(), originalTable.end());
    words.insert(words.end(), translationTable.begin(), translationTable.end());
    std::string bytes;
    for (const std::uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            // The word 28 becomes 1c 00 00 00 in little-endian and 00 00 00 1c in big-endian
            // order. The strings are bytes and need no swapping.
            bytes += static_cast<char>((word >> (bigEndian ? 8 * (3 - i) : 8 * i)) & 0xff);
        }
    }
    return bytes + strings;
}
