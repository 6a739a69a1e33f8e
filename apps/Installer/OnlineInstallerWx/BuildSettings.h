#pragma once

#include "HttpLimits.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

// Values fixed when the installer is built. The installer build and the test
// build of the installer each link their own definitions.
namespace buildSettings {

// The update server: "host" (the scheme's default port) or "host:port".
wxString updateHost();

// How the device list and the update query are fetched: "http" or "https".
wxString updateScheme();

// A PEM file of the certificate authorities that https trusts instead of the
// system's store; empty for the system's store.
std::string caBundle();

// The public key line of a minisign.pub file that signs every package; empty
// when packages are not signed.
std::string packagePublicKey();

// Seconds since 1970: packages signed earlier are not opened; 0 for no bound.
std::int64_t oldestPackageTimestamp();

// The operating system the update query names ("o=").
wxString updateOs();

// The file name of the package in the download folder ("online.dmg").
wxString packageFileName();

// The program that opens the downloaded package.
wxString openCommand();

// Bytes read from the connection in one download pass.
int downloadChunkBytes();

// Pause after each download pass, in microseconds.
unsigned long downloadPauseMicroseconds();

// The bounds of every exchange with a server.
HttpLimits httpLimits();

}  // namespace buildSettings
