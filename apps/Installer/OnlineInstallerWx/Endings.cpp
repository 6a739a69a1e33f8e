#include "Endings.h"

#include <cstdlib>

void endInstaller() { std::exit(0); }
