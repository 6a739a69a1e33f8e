#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "TransferProgress.h"
#include "TransferResult.h"
#include "WebAddress.h"

#include <chrono>
#include <string>
#include <vector>

// A source that is not the last one is left for the next after this long
// without progress (an outage, a stall, a trickle); the last one has what is
// left of the whole budget, and never less than this.
const std::chrono::milliseconds MOST_TIME_WITHOUT_PROGRESS_PER_SOURCE = std::chrono::seconds(30);

// What the transfer from a package's sources brought, and the source whose
// answers it ended with: the one beside which the signature lies.
struct SourcedTransfer {
    TransferResult transfer;
    WebAddress source;
};

// Whether a source failed the transfer, so that the next may be tried: no
// answer, or a package it left short (cut, refused, coded so that it cannot
// be read). Not when the file could not be written: no source helps then.
bool sourceFailed(const PackageFile& file, const TransferResult& transfer);

// Fetches the package from its sources in turn (see transferPackage): the
// answer's address first, then its mirrors, each as long as it brings
// progress, within the whole budget of the options. What one source left is
// continued at the next where that is safe (see PartialKeeper): the log and
// standard error say which source failed and which one served.
SourcedTransfer transferFromSources(const std::vector<WebAddress>& sources, PackageFile& file,
                                    const DownloadOptions& options, TransferProgress& progress,
                                    const std::string& packagePath);
