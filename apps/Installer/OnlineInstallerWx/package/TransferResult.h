#pragma once

// What one exchange of a package transfer, and the whole transfer, came to:
// shared by the transfer and the passes that receive its answers.

#include "HttpExchange.h"
#include "WebAddress.h"

#include <cstdint>
#include <string>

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
    // Ended: the content coding the package came in, decoded (empty for
    // none), and whether the coded length that the server announced all came.
    std::string coding;
    bool codedLengthMet = false;
    bool undecodable = false;  // Ended: in a coding that cannot be decoded: nothing was saved
    // Ended: bytes were joined after a cut without a validator (a signed
    // build): only the signature shows that they are one file.
    bool joinedUnvalidated = false;
    std::string problem;  // what went wrong, in English for the log; empty when nothing did
};

// What a request that follows redirects brought.
struct FetchResult {
    HttpEnding ending = HttpEnding::NoAnswer;
    WebAddress answered;          // the address whose answer the receiver got
    long refusedStatus = 0;       // NoAnswer: the 4xx or 5xx status that came, 0 for none
    long retryAfterSeconds = -1;  // NoAnswer: the wait that the refusal asked for, -1 for none
    std::string problem;          // what went wrong, in English for the log; empty when nothing did
};

// Whether an exchange got no connection, no answer, or a 5xx (the server's
// trouble, or a gateway's word that it cannot be reached): an outage, tried
// again; not a 4xx refusal, nor an ending of this side.
bool isOutage(const FetchResult& fetched);
