// Build settings of the test build of the installer: the same values as the
// installer's, except that the tests pick the update server (their own
// scripted server on an ephemeral port) and the open command.
#include "BuildSettings.h"

#include <cstdlib>

namespace {

wxString environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return wxString::FromUTF8(value != nullptr ? value : fallback);
}

}  // namespace

namespace buildSettings {

wxString updateHost() { return environmentOr("OI_TEST_UPDATE_HOST", OI_UPDATE_HOST); }

wxString openCommand() { return wxString::FromUTF8(OI_OPEN_COMMAND); }

int downloadChunkBytes() { return OI_DOWNLOAD_CHUNK_BYTES; }

unsigned long downloadPauseMicroseconds() { return OI_DOWNLOAD_PAUSE_US; }

}  // namespace buildSettings
