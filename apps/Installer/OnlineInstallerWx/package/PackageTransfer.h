#pragma once

#include "DownloadOptions.h"
#include "HttpExchange.h"
#include "PackageFile.h"
#include "TransferProgress.h"
#include "TransferResumption.h"
#include "WebAddress.h"

#include <cstdint>
#include <string>

// The most redirects the package request follows.
const int MOST_PACKAGE_REDIRECTS = 5;

// The size to announce for an answer's length (-1 for none): -1 too when it
// is oversized, more than a signed 32-bit integer can count.
std::int32_t announcedSize(std::int64_t contentLength);
bool isOversizedLength(std::int64_t contentLength);

// How a package transfer ended.
struct TransferResult {
    enum End {
        NoAnswer,    // no answer came, or none that is a package (not a 200)
        SaveFailed,  // the file could not be created or take every byte
        Ended,       // the answer was received as far as it went
    };
    End end = NoAnswer;
    bool complete = false;             // Ended: the last answer's body arrived whole
    std::int32_t announcedBytes = -1;  // Ended: the size announced, -1 when unknown
    bool partialKept = false;  // Ended: the file's record is kept, for a later run to continue
    std::string problem;       // what went wrong, in English for the log; empty when nothing did
};

// What a request that follows redirects brought.
struct FetchResult {
    HttpEnding ending = HttpEnding::NoAnswer;
    WebAddress answered;          // the address whose answer the receiver got
    long refusedStatus = 0;       // NoAnswer: the 4xx or 5xx status that came, 0 for none
    long retryAfterSeconds = -1;  // NoAnswer: the wait that the refusal asked for, -1 for none
    std::string problem;          // what went wrong, in English for the log; empty when nothing did
};

// Whether the transfer brought the whole package into the file: it ended
// complete, the open file holding the announced size (at least one byte).
// The one test of a whole package, for the installer and the release check.
bool isWholePackage(const PackageFile& file, const TransferResult& transfer);

// The budget of a transfer's attempts as the options set it, from now.
ResumptionBudget resumptionBudget(const DownloadOptions& options);

// Whether an exchange got no connection, no answer, or a 5xx (the server's
// trouble, or a gateway's word that it cannot be reached): an outage, tried
// again; not a 4xx refusal, nor an ending of this side.
bool isOutage(const FetchResult& fetched);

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
