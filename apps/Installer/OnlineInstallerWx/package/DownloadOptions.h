#pragma once

#include "HttpExchange.h"
#include "InstallerSettings.h"
#include "TransferResumption.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// How the worker downloads: the build's settings and what the run adds. Made
// on the main thread.
struct DownloadOptions : DownloadSettings {
    explicit DownloadOptions(const InstallerSettings& settings)
        : DownloadSettings(settings.download), http(settings.http) {}

    HttpSetup http;  // bounds, authorities and proxy of each request
    std::int32_t maxTotalBytes =
        std::numeric_limits<std::int32_t>::max();  // what a payload carries
    bool developerChannel = false;  // signed packages of the developer channel open too
    // The update server is asked over https: the package and its signature
    // are fetched over https alone.
    bool tlsOnly = false;
    // Further addresses of the package (the answer's mirrors, UTF-8), tried
    // in turn after the download address.
    std::vector<std::string> mirrors;
    // The user's state folder, where the newest signing times verified are
    // kept (see NewestSignature.h); empty: none is kept.
    std::string stateFolder;
    // First pause before a cut transfer is resumed.
    unsigned long resumptionPauseMicroseconds = RESUMPTION_PAUSE_MICROSECONDS;
    // A cut transfer is given up after this long without progress.
    std::chrono::milliseconds mostTimeWithoutProgress = MOST_TIME_WITHOUT_PROGRESS;
    // How the worker pauses, for so many microseconds; empty: it sleeps,
    // woken by a stop request.
    std::function<void(unsigned long microseconds)> pause;

    // Whether the run's stop was requested (see HttpSetup::stop).
    bool stopRequested() const { return http.stop != nullptr && http.stop->requested(); }
    // Pauses so long (see pause); at once, or no longer, once a stop is requested.
    void wait(unsigned long microseconds) const;
};
