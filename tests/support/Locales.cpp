#include "Locales.h"

#include "Minisign.h"
#include "TempDirectory.h"

#include <filesystem>
#include <memory>

std::string generatedGermanLocales() {
    static const std::string folder = generatedLocale("de_DE");
    return folder;
}

std::string generatedLocale(const std::string& name) {
    static std::vector<std::unique_ptr<TempDirectory>> folders;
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
