// Prints the update query path that the installer would send now, in the zone
// the environment gives; with "--developer" as the developer switch would.
#include "BuildSettings.h"
#include "UpdateQuery.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool developer = argc > 1 && std::strcmp(argv[1], "--developer") == 0;
    std::printf("%s\n", updateQueryPath(localUtcOffsetHours(), developer, buildSettings().updateOs,
                                        buildSettings().updateQueryBuild)
                            .c_str());
    return 0;
}
