#pragma once

#include "HttpExchange.h"
#include "InstallerSettings.h"

#include <cstdint>
#include <functional>
#include <string>

// Bytes of one download pass, and the pause after it, where no build says
// otherwise.
const int DEFAULT_CHUNK_BYTES = 524288;
const unsigned long DEFAULT_PAUSE_MICROSECONDS = 1000000;

// How the worker downloads. Made on the main thread.
struct DownloadOptions {
    DownloadOptions();  // the defaults: unsigned, no proxy
    explicit DownloadOptions(const InstallerSettings& settings);

    int chunkBytes;                       // bytes gathered in one pass
    unsigned long pauseMicroseconds;      // pause after each pass
    HttpSetup http;                       // bounds, authorities and proxy of each request
    std::int32_t maxTotalBytes;           // the largest total a payload can carry
    std::string publicKey;                // minisign key lines; empty: packages are not signed
    std::int64_t oldestPackageTimestamp;  // least signing time of a signed package; 0: any
    bool developerChannel;                // signed packages of the developer channel open too
    // The file that keeps the newest signing time verified (see
    // NewestSignature.h); empty: none is kept.
    wxString newestSignaturePath;
    unsigned long resumptionPauseMicroseconds;  // first pause before a cut transfer is resumed
    long mostSecondsWithoutProgress;  // a cut transfer is given up after this long without progress
    // How the worker pauses, for so many microseconds: it sleeps.
    std::function<void(unsigned long microseconds)> pause;
};
