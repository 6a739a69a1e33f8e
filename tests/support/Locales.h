#pragma once

#include <string>
#include <utility>
#include <vector>

// A folder for LOCPATH in which German (de_DE.UTF-8) has been generated with
// localedef, once per test process; empty if localedef failed. The machine's
// own locales are left as they are.
std::string generatedGermanLocales();

// Writes a catalogue of the installer's text domain to moPath (its folders
// made), translating each English text of entries, as msgfmt makes it without
// checking the translations; false if msgfmt failed.
bool compileCatalogue(const std::string& moPath,
                      const std::vector<std::pair<std::string, std::string>>& entries);
