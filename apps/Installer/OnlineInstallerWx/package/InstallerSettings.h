#pragma once

#include "HttpExchange.h"

#include <cstdint>
#include <string>

// What the build fixes of every package download.
struct DownloadSettings {
    int chunkBytes = 0;                       // bytes read in one pass
    unsigned long pauseMicroseconds = 0;      // after each pass
    std::string publicKey;                    // minisign key lines; empty: packages are not signed
    std::int64_t oldestPackageTimestamp = 0;  // least signing time of a signed package; 0: any
};

// Everything a run of the installer is told from outside its code: the values
// fixed when it is built, and HTTP_PROXY from the environment. Read once at
// start and passed down; nothing below reads a setting of its own.
struct InstallerSettings {
    std::string updateHost;          // "host" (the scheme's default port) or "host:port"
    std::string updateScheme;        // how the list and the query are fetched: "http" or "https"
    std::string updateOs;            // the operating system the query names ("o=")
    std::string updateQueryBuild;    // the installer build the query names ("b=")
    std::string packageFileName;     // in the download folder ("online.dmg")
    std::string openCommand;         // the program that opens the package
    std::string vendorDownloadPage;  // where a newer installer is found; empty: none named
    DownloadSettings download;
    HttpSetup http;  // bounds, certificate authorities and the proxy of every exchange
};
