#pragma once

#include <string>

// A folder for LOCPATH in which German (de_DE.UTF-8) has been generated with
// localedef, once per test process; empty if localedef failed. The machine's
// own locales are left as they are.
std::string generatedGermanLocales();
