#pragma once

#include "HttpExchange.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A cut transfer is resumed only where the server promised that the rest can
// be asked for (byte ranges) and named the file it sent (a validator), and
// only with an answer that continues exactly that file: no byte of one file
// is ever joined to another.

// The status of the package's first answer: the whole file, and nothing else.
const long FIRST_ANSWER_STATUS = 200;

// A resumption asks again for the last bytes received before the cut, up to
// this many, and joins the rest only where they came the same: a file
// replaced under the same validator (the same size and time, say) is told
// apart before anything is joined.
const std::int64_t RESUMPTION_OVERLAP_BYTES = std::int64_t{16} * 1024;

// Where the range of a resumption after received bytes starts: that many
// bytes before them, or at the start.
inline std::int64_t resumedFrom(std::int64_t received) {
    return received - std::min(received, RESUMPTION_OVERLAP_BYTES);
}

// A cut transfer is resumed for as long as it makes progress: it ends only
// after this many answered resumptions in a row without any, or this long
// without any, however often the connection failed meanwhile (an outage).
const int MOST_FRUITLESS_RESUMPTIONS = 5;
const std::chrono::milliseconds MOST_TIME_WITHOUT_PROGRESS = std::chrono::minutes(5);
// The pause before the first resumption after progress; it doubles with each
// attempt that makes none, up to the longest. A server's Retry-After is
// honoured up to LONGEST_HONOURED_RETRY_AFTER_SECONDS.
const unsigned long RESUMPTION_PAUSE_MICROSECONDS = 1000000;
const unsigned long LONGEST_RESUMPTION_PAUSE_MICROSECONDS = 10000000;
const long LONGEST_HONOURED_RETRY_AFTER_SECONDS = 60;
// The longest wait before an attempt, in whole seconds: what a countdown to
// it may show at most.
constexpr long LONGEST_WAIT_SECONDS =
    std::max(LONGEST_HONOURED_RETRY_AFTER_SECONDS,
             static_cast<long>(LONGEST_RESUMPTION_PAUSE_MICROSECONDS / 1000000));

// Decides, attempt by attempt, whether a cut transfer is resumed once more,
// and after which pause (1, 2, 4, 8, 10, 10 ... s for a first pause of 1 s:
// a server that is back is found within about 10 s). Progress is
// leastProgressBytes since the last progress, however many attempts brought
// them: what a minute brings at the least pace (see HttpLimits), so that a
// source that sends a little per connection, whatever the size, ends after
// MOST_FRUITLESS_RESUMPTIONS of them. The time runs from the budget's
// making, before the first request.
class ResumptionBudget {
public:
    ResumptionBudget(unsigned long firstPauseMicroseconds,
                     std::chrono::milliseconds mostTimeWithoutProgress,
                     std::int64_t leastProgressBytes);

    // After an attempt (the first request too): the bytes the transfer has
    // brought so far, and whether it was answered (a 5xx is an outage: no).
    void attempted(std::int64_t arrivedBytes, bool answered);
    bool allowsAnother() const { return exhaustion().empty(); }
    // Why no other attempt may be, in English for the log; empty while one may.
    std::string exhaustion() const;
    // The pause before the next attempt, at least the honoured Retry-After
    // (retryAfterSeconds, -1 for none).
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

// Reads "bytes FIRST-LAST/COMPLETE" (the unit in any case, digits alone,
// first <= last < complete); none for anything else, "*" too.
std::optional<ContentRange> parseContentRange(const std::string& value);

// The validator that a cut transfer of this first answer is resumed with: a
// 200 with a length and a strong ETag, or else (no ETag at all) its
// Last-Modified. Servers leave Accept-Ranges out in HTTP/1.0, so only one
// that names no byte ranges ("none") stops it. Empty when it cannot be
// resumed (a weak or malformed ETag is no validator); unresumableBecause
// says why, in English for the log.
std::string resumptionValidator(const AnswerHead& first);
std::string unresumableBecause(const AnswerHead& first);

// Whether a cut transfer of this first answer may still be resumed within
// the run where something else than a validator shows the joined file whole
// (a signed build's signature): everything a validator needs but the
// validator itself.
bool resumableWithoutValidator(const AnswerHead& first);

// The first answer that a later run, which kept only a validator and a size,
// continues the file with.
AnswerHead firstAnswerWithValidator(const std::string& validator, std::int64_t size);

// The header lines that ask for the rest of the file from offset on, as long
// as it is still the file that the validator names (none: the rest, whatever
// file it is).
std::vector<std::string> resumptionHeaders(std::int64_t offset, const std::string& validator);

// Whether an answer continues the transfer of a file of size bytes at
// offset: a 206 whose range runs from offset to the end of a file of that
// size, uncoded, whose Content-Length (if any) is what is left, and which carries the
// first answer's validator: the same strong ETag, or, where the first had no
// ETag, none either and the same Last-Modified. Not heldToValidator (where
// only a signature can judge the joined file), whatever validator it carries.
bool continuesTransfer(const AnswerHead& answer, const AnswerHead& first, std::int64_t offset,
                       std::int64_t size, bool heldToValidator = true);
