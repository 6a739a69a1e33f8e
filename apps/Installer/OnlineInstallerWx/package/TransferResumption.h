#pragma once

#include "HttpExchange.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A package transfer that the network cuts is resumed only where the server
// promised that the rest can be asked for (byte ranges) and named the file it
// sent (a validator), and only with an answer that continues exactly that
// file: no byte of one file is ever joined to another.

// The status of the package's first answer: the whole file, and nothing else.
const long FIRST_ANSWER_STATUS = 200;

// A cut transfer is resumed for as long as it makes progress (at least
// leastProgressBytes since the last progress): it ends as incomplete only
// after this many resumptions in a row that were answered but made none, or
// after this long without progress, however often the connection failed
// meanwhile (an outage) and however many bytes trickled in.
const int MOST_FRUITLESS_RESUMPTIONS = 5;
const std::chrono::milliseconds MOST_TIME_WITHOUT_PROGRESS = std::chrono::minutes(5);
// The pause before the first resumption after progress; it doubles with
// each attempt that makes none, up to the longest.
const unsigned long RESUMPTION_PAUSE_MICROSECONDS = 1000000;
const unsigned long LONGEST_RESUMPTION_PAUSE_MICROSECONDS = 30000000;
// A server's Retry-After is honoured up to this long.
const long LONGEST_HONOURED_RETRY_AFTER_SECONDS = 60;

// Decides, attempt by attempt, whether a cut transfer is resumed once more,
// and after which pause: 1, 2, 4, 8, 16, 30, 30 ... seconds for a first
// pause of one second, from the first again after progress. Its time runs
// from its making, before the first request.
class ResumptionBudget {
public:
    ResumptionBudget(unsigned long firstPauseMicroseconds,
                     std::chrono::milliseconds mostTimeWithoutProgress,
                     std::int64_t leastProgressBytes);

    // After an attempt (the first request too): every byte that has arrived
    // in the transfer so far, and whether the attempt got an answer (a
    // server's or a gateway's 5xx is none: an outage).
    void attempted(std::int64_t arrivedBytes, bool answered);
    // Whether another attempt may be made.
    bool allowsAnother() const;
    // Why no other may be, in English for the log; empty while one may.
    std::string exhaustion() const;
    // The pause before the next attempt, at least the wait that a server
    // asked for (retryAfterSeconds, -1 for none) where it is honoured.
    unsigned long nextPauseMicroseconds(long retryAfterSeconds = -1) const;

private:
    using Clock = std::chrono::steady_clock;

    unsigned long m_firstPause;
    std::chrono::milliseconds m_mostWithoutProgress;
    std::int64_t m_leastProgress;
    std::int64_t m_progressBytes = 0;  // bytes arrived at the last progress
    int m_fruitless = 0;               // answered attempts in a row without progress
    int m_empty = 0;                   // attempts in a row without progress, answered or not
    Clock::time_point m_lastProgress = Clock::now();
};

// The byte range that a Content-Range header names.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t complete = 0;  // the size of the whole file
};

// Reads "bytes FIRST-LAST/COMPLETE" (the unit in any case, digits alone, first
// <= last < complete); none for anything else, an unknown size ("*") too.
std::optional<ContentRange> parseContentRange(const std::string& value);

// The validator with which a cut transfer of this answer may be resumed: a
// 200 with a length and a strong ETag, or else (no ETag at all) a
// Last-Modified date, as received. Servers leave Accept-Ranges out when
// asked in HTTP/1.0, so only one that names no byte ranges ("none") keeps a
// transfer from being resumed. Empty when it cannot be resumed: a weak or
// malformed ETag counts as no validator.
std::string resumptionValidator(const AnswerHead& first);
// Why a cut transfer of this first answer cannot be resumed, in English for
// the log; empty when it can.
std::string unresumableBecause(const AnswerHead& first);

// A first answer of size bytes whose resumption validator is validator (one
// that resumptionValidator gave): what a later run, which kept only these,
// continues the file with.
AnswerHead firstAnswerWithValidator(const std::string& validator, std::int64_t size);

// The header lines that ask for the rest of the file from offset on, as long
// as it is still the file that the validator names.
std::vector<std::string> resumptionHeaders(std::int64_t offset, const std::string& validator);

// Whether an answer to that request continues the transfer of a file of size
// bytes at offset: a 206 whose range runs from offset to the end of a file of
// that size, whose Content-Length (if any) is what is left, and which carries
// the very validator of the first answer: the same strong ETag, or, where the
// first carried no ETag, no ETag either and the same Last-Modified.
bool continuesTransfer(const AnswerHead& answer, const AnswerHead& first, std::int64_t offset,
                       std::int64_t size);
