#pragma once

#include "HttpExchange.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

// Everything a run of the installer is told from outside its code: the values
// fixed when it is built, and HTTP_PROXY from the environment. Read once at
// start and passed down; nothing below reads a setting of its own.
struct InstallerSettings {
    wxString updateHost;           // "host" (the scheme's default port) or "host:port"
    wxString updateScheme;         // how the list and the query are fetched: "http" or "https"
    wxString updateOs;             // the operating system the query names ("o=")
    wxString updateQueryBuild;     // the installer build the query names ("b=")
    wxString packageFileName;      // in the download folder ("online.dmg")
    wxString openCommand;          // the program that opens the package
    wxString vendorDownloadPage;   // where a newer installer is found; empty: none named
    std::string packagePublicKey;  // minisign key lines; empty: packages are not signed
    std::int64_t oldestPackageTimestamp = 0;      // least signing time; 0: any
    int downloadChunkBytes = 0;                   // bytes read in one pass
    unsigned long downloadPauseMicroseconds = 0;  // after each pass
    HttpSetup http;  // bounds, certificate authorities and the proxy of every exchange
};
