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

// The size to announce for an answer's length (-1 when it has none): -1 too
// when it does not fit a signed 32-bit integer.
std::int32_t announcedSize(std::int64_t contentLength);

// Whether an answer's length is more than a signed 32-bit integer can count.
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
// complete, and the open file holds the announced size (at least one byte).
// Nothing else is a whole package, for the installer and the release check.
bool isWholePackage(const PackageFile& file, const TransferResult& transfer);

// The budget of a transfer's attempts (see ResumptionBudget) as the options
// set it, its time running from now.
ResumptionBudget resumptionBudget(const DownloadOptions& options);

// Whether an exchange got no connection, no answer, or a 5xx (a proxy's or
// gateway's word that the server cannot be reached now, or the server's own
// trouble): an outage, tried again; not one that the server refused (a 4xx),
// nor one that this side ended.
bool isOutage(const FetchResult& fetched);

// Fetches the package at an address into the file, which it creates once the
// first answer is a 200, in passes of options.chunkBytes with a pause after
// each. A transfer that the network cuts is resumed where the server allows
// it (see TransferResumption.h), in the same file and passes, for as long as
// the resumptions bring bytes (see ResumptionBudget); a resumption that gets
// no connection, or no answer, is tried again. Nothing past the announced
// size is written. With a packagePath, file is that package's partial (see
// PartialPackage.h): the partial's record is kept while the file is received,
// and a partial that an earlier run left for the same address is continued
// where the server still offers the rest of the same file (else it is
// removed, and the transfer starts afresh).
TransferResult transferPackage(const WebAddress& address, PackageFile& file,
                               const DownloadOptions& options, TransferProgress& progress,
                               const std::string& packagePath = std::string());

// Requests an address as the package is requested, following redirects that
// the worker accepts (see acceptedRedirect); the answer that is no redirect
// goes to the receiver. Redirected after too many redirects or one that the
// worker does not follow: no answer came, and none will.
FetchResult fetchFollowingRedirects(WebAddress address, const DownloadOptions& options,
                                    HttpReceiver& receiver);
