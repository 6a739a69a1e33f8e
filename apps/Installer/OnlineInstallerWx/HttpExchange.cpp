#include "HttpExchange.h"

#include "SupportLog.h"
#include "TextTrim.h"

#include <curl/curl.h>
#include <curl/header.h>

#include <chrono>
#include <cstdio>
#include <cstring>

const char* const INSTALLER_USER_AGENT = "wxWidgets 2.x";
const char* const TLS_SCHEME = "https";

namespace {

using Clock = std::chrono::steady_clock;

// Headers the library would add on its own; an empty value removes one.
const char* const REMOVED_HEADERS[] = {"Accept:", "Proxy-Connection:"};
const char* const CONTENT_LENGTH = "Content-Length";
const char* const LOCATION = "Location";
const long REDIRECT_STATUSES[] = {301, 302, 303, 307, 308};
const long FIRST_FINAL_STATUS = 200;  // 1xx answers are interim: another head follows
const long FIRST_FAILED_STATUS = 400;
const char* const REQUEST_PROTOCOLS = "http,https";
const long VERIFY_HOST_NAME = 2;  // the certificate must name the host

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

void initialiseHttp() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;  // a failure shows in every exchange as no answer
}

struct HttpExchange::State {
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
    std::string location;  // of the final answer
    std::size_t headBytes = 0;
    bool started = false;
    bool abandoned = false;
    bool redirected = false;
    std::size_t headBytesSeen = 0;
    curl_off_t bodyBytesSeen = 0;
    long refusedStatus = 0;                   // a 4xx or 5xx answer
    std::string givenUpFor;                   // a bound of this side that ended the exchange
    char libraryError[CURL_ERROR_SIZE] = {};  // the library's words for a failure
    Clock::time_point exchangeStart;
    Clock::time_point lastData;

    void reset(HttpReceiver& newReceiver) {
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

    bool startAnswer() {
        started = true;
        if (!receiver->answerStarts(head)) {
            abandoned = true;
            return false;
        }
        return true;
    }

    // The empty line that ends a head: whether the exchange goes on. Some
    // versions of the library also pass the one that ends a chunked body's
    // trailers, after the answer has begun.
    bool headEnds() {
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

    // The final answer's head, as the library read it; false when it gives
    // its length or its redirect twice with different values.
    bool readHead(long status) {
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

    bool headerLine(const char* data, std::size_t size) {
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

    bool body(const char* data, std::size_t size) {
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

    // Called at least once a second while the exchange runs: whether to give
    // it up. The head counts line by line, the body byte by byte: a head line
    // that takes longer than the stall limit to arrive counts as a stall.
    bool givenUp(curl_off_t bodyBytes) {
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

    HttpEnding endingOf(CURLcode result) const {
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

    // The exchange in one line of the support log.
    void logRun(HttpEnding ending, const std::string& problem) const {
        long status = 0;
        curl_off_t bytes = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchangeStart);
        char figures[96] = {};
        (void)std::snprintf(figures, sizeof figures, "HTTP %ld, %lld bytes in %.3f s", status,
                            static_cast<long long>(bytes),
                            static_cast<double>(took.count()) / 1000);
        std::string line = "GET " + loggedAddress(address) + proxyShown + ": " + figures;
        if (ending == HttpEnding::Redirected) {
            line += ", redirected to " + withoutQuery(location);
        } else if (ending != HttpEnding::Complete) {
            line += ", " + endingWords(ending) + (problem.empty() ? "" : ": " + problem);
        }
        logStep(line);
    }
};

namespace {

// The request as the installer sends every one, over https verified.
void setRequest(CURL* curl, HttpExchange::State& state, const HttpSetup& setup) {
    // The very parse that the caller judged is what the request is made of.
    curl_easy_setopt(curl, CURLOPT_CURLU, state.address.handle());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, setup.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, state.serverHeaders);
    curl_easy_setopt(curl, CURLOPT_PROXYHEADER, state.removedHeaders);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 1L);
    // No proxy unless told, and none taken from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, REQUEST_PROTOCOLS);
    // Over https the server's certificate and host name are always verified.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, VERIFY_HOST_NAME);
    if (!setup.caBundle.empty()) {
        // The library copies the text: the setup may go before the exchange.
        curl_blob authorities{const_cast<char*>(setup.caBundle.data()), setup.caBundle.size(),
                              CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &authorities);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);  // these authorities alone
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, setup.limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// The answer goes to the state's head, body and watch.
void setCallbacks(CURL* curl, HttpExchange::State& state) {
    const curl_write_callback onHeaderLine = [](char* data, size_t size, size_t count,
                                                void* self) -> size_t {
        const size_t bytes = size * count;
        return static_cast<HttpExchange::State*>(self)->headerLine(data, bytes) ? bytes : 0;
    };
    const curl_write_callback onBody = [](char* data, size_t size, size_t count,
                                          void* self) -> size_t {
        const size_t bytes = size * count;
        return static_cast<HttpExchange::State*>(self)->body(data, bytes) ? bytes : 0;
    };
    const curl_xferinfo_callback onProgress = [](void* self, curl_off_t, curl_off_t bodyBytes,
                                                 curl_off_t, curl_off_t) -> int {
        return static_cast<HttpExchange::State*>(self)->givenUp(bodyBytes) ? 1 : 0;
    };
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state.libraryError);
}

}  // namespace

HttpExchange::HttpExchange(const WebAddress& address, const HttpSetup& setup) : m_state(new State) {
    State& state = *m_state;
    state.address = address;
    state.limits = setup.limits;
    const bool noAuthorities =
        setup.ownAuthorities && setup.caBundle.empty() && address.scheme() == TLS_SCHEME;
    state.curl = noAuthorities ? nullptr : curl_easy_init();
    if (state.curl == nullptr || !address.valid()) {
        return;  // every run then ends without an answer
    }
    for (const char* header : REMOVED_HEADERS) {
        state.removedHeaders = curl_slist_append(state.removedHeaders, header);
        state.serverHeaders = curl_slist_append(state.serverHeaders, header);
    }
    setRequest(state.curl, state, setup);
    setCallbacks(state.curl, state);
    useProxy(setup.proxy);
}

HttpExchange::~HttpExchange() {
    curl_easy_cleanup(m_state->curl);
    curl_slist_free_all(m_state->removedHeaders);
    curl_slist_free_all(m_state->serverHeaders);
    curl_slist_free_all(m_state->pinnedProxy);
}

void HttpExchange::useProxy(const ProxySetting& proxy) {
    CURL* curl = m_state->curl;
    const std::string target = m_state->address.proxyRequestTarget();
    if (proxy.empty() || curl == nullptr || target.empty()) {
        return;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl(proxy).c_str());
    m_state->proxyShown = " through proxy " + proxyUrl(proxy);  // never its credentials
    if (!proxy.lookedUpAddress.empty()) {
        // The library connects to the address found once for the run, and
        // asks no name server again.
        m_state->pinnedProxy = curl_slist_append(
            nullptr, (proxy.host + ":" + proxy.port + ":" + proxy.lookedUpAddress).c_str());
        curl_easy_setopt(curl, CURLOPT_RESOLVE, m_state->pinnedProxy);
    }
    if (!proxy.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
    // The library would name the address in its own form (a ":80" dropped).
    // An https address goes through a tunnel (CONNECT), inside which the
    // request names the path alone, as a direct one does.
    if (m_state->address.scheme() != TLS_SCHEME) {
        curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
    }
}

void HttpExchange::limitTotalSeconds(long seconds) {
    curl_easy_setopt(m_state->curl, CURLOPT_TIMEOUT, seconds);
}

void HttpExchange::stopAtRedirects() { m_state->stopAtRedirects = true; }

void HttpExchange::addHeader(const std::string& line) {
    State& state = *m_state;
    if (state.curl == nullptr) {
        return;
    }
    curl_slist* const headers = curl_slist_append(state.serverHeaders, line.c_str());
    if (headers != nullptr) {
        state.serverHeaders = headers;
        curl_easy_setopt(state.curl, CURLOPT_HTTPHEADER, headers);
    }
}

const std::string& HttpExchange::redirectLocation() const { return m_state->location; }

long HttpExchange::refusedStatus() const { return m_state->refusedStatus; }

std::string HttpExchange::problem() const {
    const State& state = *m_state;
    if (state.curl == nullptr) {
        return "no request could be made (no certificate authorities, or an unusable address)";
    }
    if (state.refusedStatus != 0) {
        return "HTTP status " + std::to_string(state.refusedStatus);
    }
    if (!state.givenUpFor.empty()) {
        return state.givenUpFor;
    }
    if (state.redirected) {
        return std::string();  // stopped at the redirect, as told
    }
    if (state.abandoned) {
        return std::string();  // the receiver's: the caller knows why
    }
    return state.libraryError;
}

HttpEnding HttpExchange::run(HttpReceiver& receiver) {
    State& state = *m_state;
    if (state.curl == nullptr) {
        logStep("GET " + loggedAddress(state.address) + ": " + problem());
        return HttpEnding::NoAnswer;
    }
    state.reset(receiver);
    const HttpEnding ending = state.endingOf(curl_easy_perform(state.curl));
    state.logRun(ending, problem());
    return ending;
}
