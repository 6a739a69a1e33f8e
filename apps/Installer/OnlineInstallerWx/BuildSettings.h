#pragma once

#include "HttpExchange.h"

#include <wx/string.h>

// Values fixed when the installer is built. The installer build and the test
// build of the installer each link their own definitions.
namespace buildSettings {

// The update server: "host" (HTTP's default port) or "host:port".
wxString updateHost();

// The program that opens the downloaded package.
wxString openCommand();

// Bytes read from the connection in one download pass.
int downloadChunkBytes();

// Pause after each download pass, in microseconds.
unsigned long downloadPauseMicroseconds();

// The bounds of every exchange with a server.
HttpLimits httpLimits();

}  // namespace buildSettings
