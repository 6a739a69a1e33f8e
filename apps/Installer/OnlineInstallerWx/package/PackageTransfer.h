#pragma once

#include "DownloadOptions.h"
#include "HttpExchange.h"
#include "PackageFile.h"
#include "TransferProgress.h"
#include "TransferResult.h"
#include "TransferResumption.h"
#include "WebAddress.h"

#include <cstdint>
#include <string>

// The most redirects the package request follows.
const int MOST_PACKAGE_REDIRECTS = 5;

// Whether the transfer brought the whole package into the file: it ended
// complete, the open file holding the announced size (at least one byte),
// or, for a package the server coded, every coded byte it announced
// decoded. The one test of a whole package, for the installer and the
// release check.
bool isWholePackage(const PackageFile& file, const TransferResult& transfer);
// Whether the transfer ended in order with at least one byte of a size that
// nothing announced: whole only where a signature shows it.
bool endedOfNoKnownSize(const PackageFile& file, const TransferResult& transfer);

// The budget of a transfer's attempts as the options set it, from now.
ResumptionBudget resumptionBudget(const DownloadOptions& options);

// Fetches the package at an address into the file, created once the first
// answer is a 200, in passes of options.chunkBytes with a pause after each,
// never past the announced size. A cut transfer is resumed where the server
// allows it (see TransferResumption.h), in the same file, for as long as the
// budget allows; an outage is ridden out. With a packagePath, file is that
// package's partial (see PartialPackage.h): its record is kept, and an
// earlier run's partial for the same address is continued where the server
// still offers the rest of the same file (else removed: a fresh start).
TransferResult transferPackage(const WebAddress& address, PackageFile& file,
                               const DownloadOptions& options, TransferProgress& progress,
                               const std::string& packagePath = std::string());

// Requests an address as the package is, following the redirects that
// acceptedRedirect accepts, up to MOST_PACKAGE_REDIRECTS; the answer that is
// none goes to the receiver. Redirected: no answer came, and none will.
FetchResult fetchFollowingRedirects(WebAddress address, const DownloadOptions& options,
                                    HttpReceiver& receiver);
