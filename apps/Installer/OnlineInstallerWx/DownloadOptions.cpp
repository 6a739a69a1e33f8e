/*
 * Fills in how the worker downloads: built-in defaults first, then the values that the build's
 * settings carry.
 */
#include "DownloadOptions.h"

#include "TransferResumption.h"

#include <chrono>
#include <limits>
#include <thread>

DownloadOptions::DownloadOptions()
    : chunkBytes(DEFAULT_CHUNK_BYTES),
      pauseMicroseconds(DEFAULT_PAUSE_MICROSECONDS),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()),
      oldestPackageTimestamp(0),
      developerChannel(false),
      resumptionPauseMicroseconds(RESUMPTION_PAUSE_MICROSECONDS),
      mostSecondsWithoutProgress(MOST_SECONDS_WITHOUT_PROGRESS),
      pause([](unsigned long microseconds) {
          std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
      }) {}

// Runs the default constructor first, so that what the settings do not set here, such as
// maxTotalBytes, developerChannel and the pause function, keeps its default. A new member needs a
// default there.
DownloadOptions::DownloadOptions(const InstallerSettings& settings) : DownloadOptions() {
    chunkBytes = settings.downloadChunkBytes;
    pauseMicroseconds = settings.downloadPauseMicroseconds;
    http = settings.http;
    publicKey = settings.packagePublicKey;
    oldestPackageTimestamp = settings.oldestPackageTimestamp;
}
