#include "Endings.h"

#include <cstdlib>

void endInstaller() {
    // The C library's exit, as every ending of the installer has always been:
    // a worker still running ends with the process, which waits for nothing.
    std::exit(0);  // NOLINT(concurrency-mt-unsafe)
}
