#include "DownloadOptions.h"

#include "BuildSettings.h"
#include "TransferResumption.h"

#include <limits>

DownloadOptions::DownloadOptions()
    : chunkBytes(buildSettings::downloadChunkBytes()),
      pauseMicroseconds(buildSettings::downloadPauseMicroseconds()),
      limits(buildSettings::httpLimits()),
      maxTotalBytes(std::numeric_limits<std::int32_t>::max()),
      proxy(proxyFromEnvironment(limits.connectSeconds)),
      publicKey(buildSettings::packagePublicKey()),
      oldestPackageTimestamp(buildSettings::oldestPackageTimestamp()),
      resumptionPauseMicroseconds(RESUMPTION_PAUSE_MICROSECONDS) {}
