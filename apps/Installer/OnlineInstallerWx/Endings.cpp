#include "Endings.h"

#include <cstdio>
#include <cstdlib>

void endInstaller() {
    // The download worker may still be running: ending without static
    // destructors and exit handlers leaves it nothing torn down under it.
    (void)std::fflush(nullptr);  // nothing is left to tell if it fails
    std::_Exit(0);
}
