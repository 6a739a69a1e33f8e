#pragma once

// What one HTTP exchange knows while it runs: the request it was set up with,
// and the answer as it arrives through the library's callbacks. Private to
// HttpExchange.

#include "HttpExchange.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

struct HttpExchange::State {
    using Clock = std::chrono::steady_clock;

    CURL* curl = nullptr;
    curl_slist* removedHeaders = nullptr;
    curl_slist* serverHeaders = nullptr;  // removedHeaders and those added
    curl_slist* pinnedProxy = nullptr;    // the proxy's name and the address it was looked up to
    WebAddress address;
    std::string proxyShown;  // " through proxy http://host:port" for the log, or empty
    HttpLimits limits;
    bool stopAtRedirects = false;

    // One run.
    HttpReceiver* receiver = nullptr;
    AnswerHead head;
    std::string location;    // of the final answer
    std::string retryAfter;  // of the final answer, as given
    std::size_t headBytes = 0;
    bool started = false;
    bool abandoned = false;
    bool redirected = false;
    std::size_t headBytesSeen = 0;
    curl_off_t bodyBytesSeen = 0;
    long refusedStatus = 0;                   // a 4xx or 5xx answer
    std::string givenUpFor;                   // a bound of this side that ended the exchange
    char libraryError[CURL_ERROR_SIZE] = {};  // the library's words for a failure
    CURLcode result = CURLE_OK;               // what the library returned
    Clock::time_point exchangeStart;
    Clock::time_point lastData;
    // Since when the body has brought fewer than the least progress, and how
    // many bytes it had then.
    Clock::time_point progressMark;
    curl_off_t progressMarkBytes = 0;

    // Makes ready for a run whose answer goes to newReceiver.
    void reset(HttpReceiver& newReceiver);
    // The answer begins: the receiver hears of its head; whether it goes on.
    bool startAnswer();

    // The empty line that ends a head: whether the exchange goes on. Some
    // versions of the library also pass the one that ends a chunked body's
    // trailers, after the answer has begun.
    bool headEnds();

    // The final answer's head, as the library read it; false when it gives
    // its length or its redirect twice with different values.
    bool readHead(long status);
    // The library's callbacks for a line of the head and a piece of the body:
    // whether the exchange goes on.
    bool headerLine(const char* data, std::size_t size);
    bool body(const char* data, std::size_t size);

    // Called at least once a second while the exchange runs: whether to give
    // it up. The head counts line by line, the body byte by byte: a head line
    // that takes longer than the stall limit to arrive counts as a stall.
    bool givenUp(curl_off_t bodyBytes);
    // Whether the body has brought too little for too long (see
    // HttpLimits::leastProgressBytes).
    bool tooSlow(Clock::time_point now, curl_off_t bodyBytes);
    // How the run ended, from what the library returned.
    HttpEnding endingOf(CURLcode returned);
    // The library's words for the failure of the run.
    std::string libraryWords() const;
    // See HttpExchange::retryAfterSeconds.
    long retryAfterSeconds() const;

    // The exchange in one line of the support log.
    void logRun(HttpEnding ending, const std::string& problem) const;
};
