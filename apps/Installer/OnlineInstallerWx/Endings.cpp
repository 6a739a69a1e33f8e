#include "Endings.h"

#include <cstdlib>

const char* const WARNING_CAPTION = "Warning";

void endInstaller() { std::exit(0); }
