#include "HttpExchangeState.h"

#include "SupportLog.h"
#include "TextTrim.h"

#include <curl/header.h>

#include <cstdio>

namespace {

const char* const CONTENT_LENGTH = "Content-Length";
const char* const LOCATION = "Location";
const long REDIRECT_STATUSES[] = {301, 302, 303, 307, 308};
const long FIRST_FINAL_STATUS = 200;  // 1xx answers are interim: another head follows
const long FIRST_FAILED_STATUS = 400;

// A header of the final answer as the library read it: its value, empty when
// it is missing; false when it came more than once with different values.
bool readHeader(CURL* curl, const char* name, std::string* value) {
    value->clear();
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return true;  // missing
    }
    *value = trimmedBlanks(std::string(header->value));
    const std::size_t amount = header->amount;
    for (std::size_t index = 1; index < amount; ++index) {
        if (curl_easy_header(curl, name, index, CURLH_HEADER, -1, &header) != CURLHE_OK ||
            trimmedBlanks(std::string(header->value)) != *value) {
            return false;
        }
    }
    return true;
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

void HttpExchange::State::reset(HttpReceiver& newReceiver) {
    receiver = &newReceiver;
    head = AnswerHead();
    location.clear();
    headBytes = headBytesSeen = 0;
    bodyBytesSeen = 0;
    refusedStatus = 0;
    givenUpFor.clear();
    libraryError[0] = '\0';
    started = abandoned = redirected = false;
    exchangeStart = lastData = Clock::now();
}

bool HttpExchange::State::startAnswer() {
    started = true;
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
    if (stopAtRedirects && isRedirectStatus(status) && !location.empty()) {
        redirected = true;
        return false;
    }
    if (status >= FIRST_FAILED_STATUS) {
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
    curl_off_t enforced = -1;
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
    for (const auto& validator : validators) {
        if (!readHeader(curl, validator.name, validator.field)) {
            head.conflictingValidators = true;
        }
    }
    return true;
}

bool HttpExchange::State::headerLine(const char* data, std::size_t size) {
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
    if (!receiver->bodyArrives(data, size)) {
        abandoned = true;
        return false;
    }
    lastData = Clock::now();  // the receiver's own pauses are no stall
    return true;
}

bool HttpExchange::State::givenUp(curl_off_t bodyBytes) {
    const Clock::time_point now = Clock::now();
    if (!started && now - exchangeStart >= std::chrono::seconds(limits.headSeconds)) {
        givenUpFor = "no whole head within " + std::to_string(limits.headSeconds) + " s";
        return true;  // a head dribbled out too slowly: no answer
    }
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

HttpEnding HttpExchange::State::endingOf(CURLcode result) const {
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

void HttpExchange::State::logRun(HttpEnding ending, const std::string& problem) const {
    long status = 0;
    curl_off_t bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchangeStart);
    char figures[96] = {};
    (void)std::snprintf(figures, sizeof figures, "HTTP %ld, %lld bytes in %.3f s", status,
                        static_cast<long long>(bytes), static_cast<double>(took.count()) / 1000);
    std::string line = "GET " + loggedAddress(address) + proxyShown + ": " + figures;
    if (ending == HttpEnding::Redirected) {
        line += ", redirected to " + withoutQuery(location);
    } else if (ending != HttpEnding::Complete) {
        line += ", " + endingWords(ending) + (problem.empty() ? "" : ": " + problem);
    }
    logStep(line);
}
