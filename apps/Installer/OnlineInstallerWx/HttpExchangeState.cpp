/*
 * Judges an HTTP exchange while libcurl runs it, and words the outcome afterwards. Each header
 * line goes through headerLine; the blank one that closes a head leads to headEnds, which reads
 * the headers back from the library and refuses the answer, stops at a redirect or lets the
 * receiver start. Body pieces go to the receiver, while givenUp measures silence and slowness
 * against the clock. These steps share flags and time marks that reset must renew before a run,
 * and endingOf turns the flags and the library's code into one HttpEnding.
 */
#include "HttpExchangeState.h"

#include "DecimalNumber.h"
#include "SupportLog.h"
#include "TextTrim.h"

#include <curl/header.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const char* const CONTENT_LENGTH = "Content-Length";
const char* const LOCATION = "Location";
const char* const RETRY_AFTER = "Retry-After";
const char* const CACHE_CONTROL = "Cache-Control";
// 300 and 304 are not among them, so such an answer goes to the receiver even when the exchange
// stops at redirects.
const long REDIRECT_STATUSES[] = {301, 302, 303, 307, 308};
const long FIRST_FINAL_STATUS = 200;  // 1xx answers are interim: another head follows
const long FIRST_FAILED_STATUS = 400;
// A wait asked for longer than this is read as this long: a day.
const long LONGEST_RETRY_AFTER = 24L * 60 * 60;

// A header of the final answer as the library read it: its value, empty when
// it is missing; false when it came more than once with different values.
bool readHeader(CURL* curl, const char* name, std::string* value) {
    value->clear();
    curl_header* header = nullptr;
    // CURLH_HEADER leaves out trailers and the headers of interim or CONNECT answers; -1 picks the
    // last request made on the handle.
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return true;  // missing
    }
    *value = trimmedBlanks(std::string(header->value));
    // Copied before the loop, because the next curl_easy_header call may overwrite the struct that
    // header points to.
    const std::size_t amount = header->amount;
    for (std::size_t index = 1; index < amount; ++index) {
        if (curl_easy_header(curl, name, index, CURLH_HEADER, -1, &header) != CURLHE_OK ||
            trimmedBlanks(std::string(header->value)) != *value) {
            // The first value stays in *value, so the caller must deal with it: readHead clears
            // Retry-After, but only flags the validators.
            return false;
        }
    }
    return true;
}

// Every line of a header of the final answer, joined by ", " as one list.
std::string allHeaderLines(CURL* curl, const char* name) {
    std::string joined;
    curl_header* header = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(curl, name, index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
        // Lines "no-cache" and "max-age=0" become "no-cache, max-age=0".
        joined += (joined.empty() ? "" : ", ") + trimmedBlanks(std::string(header->value));
        if (index + 1 >= header->amount) {
            break;
        }
    }
    return joined;
}

std::string endingWords(HttpEnding ending) {
    switch (ending) {
        case HttpEnding::NoAnswer:
            return "no answer";
        case HttpEnding::Complete:
            return "complete";
        case HttpEnding::Interrupted:
            return "cut short";
        case HttpEnding::Abandoned:
            return "given up";
        case HttpEnding::Redirected:
            return "redirected";
    }
    return std::string();
}

bool isRedirectStatus(long status) {
    for (const long redirect : REDIRECT_STATUSES) {
        if (status == redirect) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Renews only what belongs to one run: the handle, header lists, address and limits stay as they
// were set up.
void HttpExchange::State::reset(HttpReceiver& newReceiver) {
    receiver = &newReceiver;
    head = AnswerHead();
    location.clear();
    retryAfter.clear();
    result = CURLE_OK;
    headBytes = headBytesSeen = 0;
    bodyBytesSeen = 0;
    refusedStatus = 0;
    givenUpFor.clear();
    // libraryWords prefers this buffer to the result code, so words left from an earlier run would
    // be reported for this one.
    libraryError[0] = '\0';
    started = abandoned = redirected = false;
    exchangeStart = lastData = progressMark = Clock::now();
    progressMarkBytes = 0;
}

bool HttpExchange::State::startAnswer() {
    // Set before the receiver is asked, so that its refusal ends as Abandoned; endingOf would
    // otherwise report NoAnswer.
    started = true;
    head.address = address.text();  // an answer without head has no other
    progressMark = Clock::now();
    if (!receiver->answerStarts(head)) {
        abandoned = true;
        return false;
    }
    return true;
}

bool HttpExchange::State::headEnds() {
    if (started) {
        return true;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < FIRST_FINAL_STATUS) {
        return true;  // interim, or a proxy's tunnel: the final head follows
    }
    if (!readHead(status)) {
        return false;  // the answer contradicts itself: no answer
    }
    // A redirect status without Location is not stopped here: it passes on to the receiver as an
    // ordinary answer.
    if (stopAtRedirects && isRedirectStatus(status) && !location.empty()) {
        redirected = true;
        return false;
    }
    if (status >= FIRST_FAILED_STATUS) {
        // started stays false, so endingOf reports NoAnswer and the refused answer's body never
        // reaches the receiver.
        refusedStatus = status;
        return false;
    }
    return startAnswer();
}

bool HttpExchange::State::readHead(long status) {
    head = AnswerHead();
    head.status = status;
    head.address = address.text();
    std::string length;
    if (!readHeader(curl, CONTENT_LENGTH, &length) || !readHeader(curl, LOCATION, &location)) {
        return false;
    }
    if (!readHeader(curl, RETRY_AFTER, &retryAfter)) {
        retryAfter.clear();  // two different waits: none is honoured
    }
    curl_off_t enforced = -1;
    // The header only shows that a length was given; the number is taken from the library, which
    // reports -1 when it knows none.
    if (!length.empty() &&
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &enforced) == CURLE_OK) {
        head.contentLength = enforced;
    }
    const struct {
        const char* name;
        std::string* field;
    } validators[] = {{"Accept-Ranges", &head.acceptRanges},
                      {"ETag", &head.entityTag},
                      {"Last-Modified", &head.lastModified},
                      {"Content-Range", &head.contentRange}};
    // Goes on after a conflict, so the remaining fields are still filled.
    for (const auto& validator : validators) {
        if (!readHeader(curl, validator.name, validator.field)) {
            head.conflictingValidators = true;
        }
    }
    head.cacheControl = allHeaderLines(curl, CACHE_CONTROL);
    return true;
}

bool HttpExchange::State::headerLine(const char* data, std::size_t size) {
    // Adds up over the whole run, interim heads and trailers included. With a bound of 100, lines
    // of 60 and 40 bytes pass, and one more byte ends the exchange.
    headBytes += size;
    if (headBytes > limits.maxHeadBytes) {
        abandoned = true;  // also when trailers overflow: never a cut text
        givenUpFor = "a head of more than " + std::to_string(limits.maxHeadBytes) + " bytes";
        return false;
    }
    const bool blank =
        (size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n');
    return !blank || headEnds();
}

bool HttpExchange::State::body(const char* data, std::size_t size) {
    // An answer without status line has no head: its body starts it.
    if (!started && !startAnswer()) {
        return false;
    }
    const Clock::time_point before = Clock::now();
    if (!receiver->bodyArrives(data, size)) {
        abandoned = true;
        return false;
    }
    lastData = Clock::now();  // the receiver's own pauses are no stall
    // Moves the mark by the time the receiver took. With the mark at 10 s and a piece that comes
    // at 12 s and takes 3 s to handle, the mark becomes 13 s, and still only 2 s count as slow.
    progressMark += lastData - before;
    return true;
}

bool HttpExchange::State::tooSlow(Clock::time_point now, curl_off_t bodyBytes) {
    if (!started) {
        return false;  // the head has a bound of its own
    }
    // Bytes are checked before time, so enough of them renew the window even when they come late.
    // With a least progress of 1000 and 1200 bytes in, the mark moves to 1200 and the next window
    // needs 2200.
    if (bodyBytes - progressMarkBytes >= static_cast<curl_off_t>(limits.leastProgressBytes)) {
        progressMark = now;
        progressMarkBytes = bodyBytes;
        return false;
    }
    return now - progressMark >= std::chrono::seconds(limits.leastProgressSeconds);
}

// Leaves abandoned alone: a stall or trickle after the answer began thus ends as Interrupted, not
// Abandoned, when the library reports an aborted transfer.
bool HttpExchange::State::givenUp(curl_off_t bodyBytes) {
    const Clock::time_point now = Clock::now();
    // Counted from reset and not from the last line, so lines that keep trickling in cannot extend
    // it.
    if (!started && now - exchangeStart >= std::chrono::seconds(limits.headSeconds)) {
        givenUpFor = "no whole head within " + std::to_string(limits.headSeconds) + " s";
        return true;  // a head dribbled out too slowly: no answer
    }
    if (tooSlow(now, bodyBytes)) {
        givenUpFor = "fewer than " + std::to_string(limits.leastProgressBytes) + " bytes in " +
                     std::to_string(limits.leastProgressSeconds) + " s";
        return true;  // a trickle: treated as a stall
    }
    // Growth of either count renews lastData, so the stall limit also covers the time before the
    // first byte.
    if (bodyBytes != bodyBytesSeen || headBytes != headBytesSeen) {
        bodyBytesSeen = bodyBytes;
        headBytesSeen = headBytes;
        lastData = now;
        return false;
    }
    if (now - lastData >= std::chrono::seconds(limits.stallSeconds)) {
        givenUpFor = "nothing arrived for " + std::to_string(limits.stallSeconds) + " s";
        return true;
    }
    return false;
}

HttpEnding HttpExchange::State::endingOf(CURLcode returned) {
    // Kept first, since libraryWords reads it whichever ending is returned.
    result = returned;
    // Must precede the test of started, which a stopped redirect never sets.
    if (redirected) {
        return HttpEnding::Redirected;
    }
    if (!started) {
        return HttpEnding::NoAnswer;
    }
    if (result == CURLE_OK) {
        return HttpEnding::Complete;
    }
    // After the head only the total limit can time out.
    if (abandoned || result == CURLE_OPERATION_TIMEDOUT) {
        return HttpEnding::Abandoned;
    }
    return HttpEnding::Interrupted;
}

std::string HttpExchange::State::libraryWords() const {
    if (libraryError[0] != '\0') {
        return libraryError;
    }
    return result == CURLE_OK ? std::string() : curl_easy_strerror(result);
}

// "120" gives 120 and "100000" the day's 86400; a date 30 s ahead gives 30, a past one 0.
long HttpExchange::State::retryAfterSeconds() const {
    std::int64_t seconds = 0;
    if (parseDigits(retryAfter, &seconds)) {
        return seconds > LONGEST_RETRY_AFTER ? LONGEST_RETRY_AFTER : static_cast<long>(seconds);
    }
    const time_t at = retryAfter.empty() ? -1 : curl_getdate(retryAfter.c_str(), nullptr);
    if (at < 0) {
        return -1;
    }
    // The header names a calendar date, so this needs the system's wall clock and not the steady
    // one used for the limits.
    const time_t now = std::time(nullptr);
    return at <= now ? 0 : static_cast<long>(std::min<time_t>(at - now, LONGEST_RETRY_AFTER));
}

void HttpExchange::State::logRun(HttpEnding ending, const std::string& problem) const {
    long status = 0;
    curl_off_t bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchangeStart);
    // Holds only the status and figures, such as "HTTP 200, 1234 bytes in 0.250 s"; texts of
    // unbounded length are joined as strings below.
    char figures[96] = {};
    const std::string answered = status == 0 ? "no status" : "HTTP " + std::to_string(status);
    (void)std::snprintf(figures, sizeof figures, "%s, %lld bytes in %.3f s", answered.c_str(),
                        static_cast<long long>(bytes), static_cast<double>(took.count()) / 1000);
    std::string line = "GET " + loggedAddress(address) + proxyShown + ": " + figures;
    if (ending == HttpEnding::Redirected) {
        line += ", redirected to " + shownAddressText(location);
    } else if (ending != HttpEnding::Complete) {
        line += ", " + endingWords(ending) + (problem.empty() ? "" : ": " + problem);
    }
    logStep(line);
}
