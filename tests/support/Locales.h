#pragma once

#include <string>
#include <utility>
#include <vector>

// A folder for LOCPATH in which German (de_DE.UTF-8) has been generated with
// localedef, once per test process; empty if localedef failed. The machine's
// own locales are left as they are.
std::string generatedGermanLocales();

// The same for another locale of glibc's, "tr_TR" say, in UTF-8, each in a
// folder of its own.
std::string generatedLocale(const std::string& name);

// Writes a catalogue of the installer's text domain to moPath (its folders
// made), translating each English text of entries, as msgfmt makes it without
// checking the translations; false if msgfmt failed.
bool compileCatalogue(const std::string& moPath,
                      const std::vector<std::pair<std::string, std::string>>& entries);

// The bytes of a GNU message catalogue (".mo") with this header (the
// translation of the empty message) and entries, laid out as msgfmt lays
// them out, in little-endian or big-endian words; for catalogues that msgfmt
// would refuse to make.
std::string catalogueBytes(const std::string& header,
                           const std::vector<std::pair<std::string, std::string>>& entries,
                           bool bigEndian = false);

// A LOCPATH without any locale: the machine's own generated ones (a German
// or Japanese locale, say) are not seen, and the C locale's numbers hold.
std::string noGeneratedLocales();
