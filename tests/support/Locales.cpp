#include "Locales.h"

#include "Minisign.h"
#include "TempDirectory.h"

std::string generatedGermanLocales() {
    static TempDirectory folder("oi-locales");
    // glibc looks the locale up under its normalised name: "de_DE.utf8".
    static const bool generated =
        runQuietly({"localedef", "-i", "de_DE", "-f", "UTF-8", folder.file("de_DE.utf8")}) == 0;
    return generated ? folder.path() : std::string();
}
