#pragma once

#include "HttpLimits.h"
#include "ProxySetting.h"

#include <cstdint>
#include <string>

// How the worker downloads; the defaults are the build's settings and the
// proxy that HTTP_PROXY names. Made on the main thread.
struct DownloadOptions {
    DownloadOptions();

    int chunkBytes;                             // bytes gathered in one pass
    unsigned long pauseMicroseconds;            // pause after each pass
    HttpLimits limits;                          // waits for the connection and for data
    std::int32_t maxTotalBytes;                 // the largest total a payload can carry
    ProxySetting proxy;                         // empty for a direct download
    std::string publicKey;                      // minisign key line; empty: packages are not signed
    std::int64_t oldestPackageTimestamp;        // least signing time of a signed package; 0: any
    unsigned long resumptionPauseMicroseconds;  // pause before a cut transfer is resumed
};
