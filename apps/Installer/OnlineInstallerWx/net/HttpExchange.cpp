#include "HttpExchange.h"

#include "DecimalNumber.h"
#include "SupportLog.h"
#include "TextLines.h"
#include "TextTrim.h"

#include <curl/curl.h>
#include <curl/header.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

const char* const CONTENT_LENGTH = "Content-Length";
const char* const LOCATION = "Location";
const char* const RETRY_AFTER = "Retry-After";
const char* const CACHE_CONTROL = "Cache-Control";
const char* const CONTENT_ENCODING = "Content-Encoding";
const char* const NO_CODING = "identity";
const long REDIRECT_STATUSES[] = {301, 302, 303, 307, 308};
const long FIRST_FINAL_STATUS = 200;  // 1xx answers are interim: another head follows
const long FIRST_FAILED_STATUS = 400;
const long PROXY_AUTHENTICATION_REQUIRED = 407;
// A wait asked for longer than this is read as this long: a day.
const long LONGEST_RETRY_AFTER = 24L * 60 * 60;
// Headers the library would add on its own; an empty value removes one. The
// library decodes a coded body only where it could ask for codings: it may,
// but the request never does.
const char* const REMOVED_HEADERS[] = {"Accept:", "Proxy-Connection:", "Accept-Encoding:"};
const char* const EVERY_CODING_DECODED = "";
const char* const REQUEST_PROTOCOLS = "http,https";
const char* const CLOSING_CONNECTION = "Connection: close";
const long VERIFY_HOST_NAME = 2;  // the certificate must name the host
// What the library takes from the connection at a time: far fewer reads and
// callbacks than its default of 16 KiB, for a package of hundreds of MiB.
const long RECEIVE_BUFFER_BYTES = 512L * 1024;

const char* const ENDING_WORDS[] = {"no answer", "complete", "cut short", "given up", "redirected"};

// A header of the final answer as the library read it: its value, empty when
// it is missing; false when it came more than once with different values.
bool readHeader(CURL* curl, const char* name, std::string* value) {
    value->clear();
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return true;  // missing
    *value = trimmedBlanks(std::string(header->value));
    const std::size_t amount = header->amount;
    for (std::size_t index = 1; index < amount; ++index)
        if (curl_easy_header(curl, name, index, CURLH_HEADER, -1, &header) != CURLHE_OK ||
            trimmedBlanks(std::string(header->value)) != *value)
            return false;
    return true;
}

// Every line of a header of the final answer, joined by ", " as one list.
std::string allHeaderLines(CURL* curl, const char* name) {
    std::string joined;
    curl_header* header = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(curl, name, index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
        joined += (joined.empty() ? "" : ", ") + trimmedBlanks(std::string(header->value));
        if (index + 1 >= header->amount) break;
    }
    return joined;
}

// A coding as a log and a message may show it: printable ASCII, "?" for any
// other byte, at most MOST_SHOWN_CODING_BYTES of it. No coding has other bytes.
const std::size_t MOST_SHOWN_CODING_BYTES = 64;
std::string shownCoding(std::string coding) {
    if (coding.size() > MOST_SHOWN_CODING_BYTES) coding.resize(MOST_SHOWN_CODING_BYTES);
    for (char& c : coding)
        if (c < ' ' || c > '~') c = '?';
    return coding;
}

// The codings the library decodes, as it was built.
bool libraryDecodes(const std::string& coding) {
    const curl_version_info_data* library = curl_version_info(CURLVERSION_NOW);
    const int features = library != nullptr ? library->features : 0;
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        return (features & CURL_VERSION_LIBZ) != 0;
    if (coding == "br") return (features & CURL_VERSION_BROTLI) != 0;
    if (coding == "zstd") return (features & CURL_VERSION_ZSTD) != 0;
    return coding == NO_CODING;
}

bool isRedirectStatus(long status) {
    return std::find(std::begin(REDIRECT_STATUSES), std::end(REDIRECT_STATUSES), status) !=
           std::end(REDIRECT_STATUSES);
}

// What an exchange learns in one run, from the library's callbacks.
struct OneRun {
    using Clock = std::chrono::steady_clock;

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
    Clock::time_point exchangeStart = Clock::now();
    Clock::time_point lastData = exchangeStart;
    // Since when the body has brought fewer than the least progress, and how
    // many bytes it had then.
    Clock::time_point progressMark = exchangeStart;
    curl_off_t progressMarkBytes = 0;
};

}  // namespace

// What one HTTP exchange knows: the request it was set up with, and the
// answer of the run under way.
struct HttpExchange::State : OneRun {
    CURL* curl = nullptr;
    curl_slist* removedHeaders = nullptr;
    curl_slist* serverHeaders = nullptr;  // removedHeaders and those added
    curl_slist* pinnedProxy = nullptr;    // the proxy's name and the address it was looked up to
    WebAddress address;
    std::string proxyShown;  // " through proxy http://host:port" for the log, or empty
    HttpLimits limits;
    const StopRequest* stop = nullptr;
    bool stopAtRedirects = false;

    // Makes ready for a run whose answer goes to newReceiver.
    void reset(HttpReceiver& newReceiver) {
        static_cast<OneRun&>(*this) = OneRun();
        receiver = &newReceiver;
    }

    // The answer begins: the receiver hears of its head; whether it goes on.
    bool startAnswer() {
        started = true;
        head.address = address.text();  // an answer without head has no other
        progressMark = Clock::now();
        abandoned = !receiver->answerStarts(head);
        return !abandoned;
    }

    // The empty line that ends a head: whether the exchange goes on. Some
    // versions of the library also pass the one that ends a chunked body's
    // trailers, after the answer has begun.
    bool headEnds() {
        if (started) return true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < FIRST_FINAL_STATUS)
            return true;  // interim, or a proxy's tunnel: the final head follows
        if (!readHead(status)) return false;  // the answer contradicts itself: no answer
        redirected = stopAtRedirects && isRedirectStatus(status) && !location.empty();
        refusedStatus = status >= FIRST_FAILED_STATUS && !redirected ? status : 0;
        if (redirected || refusedStatus != 0 || !startAnswer()) return false;
        if (isDecodedCoding(head.contentCoding)) return true;
        givenUpFor = "the answer is coded as \"" + head.contentCoding +
                     "\" (Content-Encoding), which cannot be decoded here";
        abandoned = true;
        return false;
    }

    // The final answer's head, as the library read it; false when it gives
    // its length or its redirect twice with different values.
    bool readHead(long status) {
        head = AnswerHead();
        head.status = status;
        head.address = address.text();
        std::string length;
        if (!readHeader(curl, CONTENT_LENGTH, &length) || !readHeader(curl, LOCATION, &location))
            return false;
        if (!readHeader(curl, RETRY_AFTER, &retryAfter))
            retryAfter.clear();  // two different waits: none is honoured
        curl_off_t enforced = -1;
        if (!length.empty() &&
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &enforced) == CURLE_OK)
            head.contentLength = enforced;
        const std::pair<const char*, std::string*> validators[] = {
            {"Accept-Ranges", &head.acceptRanges},
            {"ETag", &head.entityTag},
            {"Last-Modified", &head.lastModified},
            {"Content-Range", &head.contentRange}};
        for (const auto& [name, field] : validators)
            head.conflictingValidators |= !readHeader(curl, name, field);
        head.cacheControl = allHeaderLines(curl, CACHE_CONTROL);
        if (!readHeader(curl, "Date", &head.date)) head.date.clear();  // two clocks: neither
        head.contentCoding = shownCoding(allHeaderLines(curl, CONTENT_ENCODING));
        if (asciiLowerCase(head.contentCoding) == NO_CODING) head.contentCoding.clear();
        return true;
    }

    // The library's callback for a line of the head: whether the exchange goes on.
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

    // The library's callback for a piece of the body: whether the exchange goes on.
    bool body(const char* data, std::size_t size) {
        // An answer without status line has no head: its body starts it.
        if (!started && !startAnswer()) return false;
        const Clock::time_point before = Clock::now();
        if (!receiver->bodyArrives(data, size)) {
            abandoned = true;
            return false;
        }
        lastData = Clock::now();  // the receiver's own pauses are no stall
        progressMark += lastData - before;
        return true;
    }

    // Whether the body has brought too little for too long (see
    // HttpLimits::leastProgressBytes).
    bool tooSlow(Clock::time_point now, curl_off_t bodyBytes) {
        if (!started) return false;  // the head has a bound of its own
        if (bodyBytes - progressMarkBytes >= static_cast<curl_off_t>(limits.leastProgressBytes())) {
            progressMark = now;
            progressMarkBytes = bodyBytes;
            return false;
        }
        return now - progressMark >= limits.leastProgressTime;
    }

    // Called at least once a second while the exchange runs: whether to give
    // it up. The head counts line by line, the body byte by byte: a head line
    // that takes longer than the stall limit to arrive counts as a stall.
    bool givenUp(curl_off_t bodyBytes) {
        if (stop != nullptr && stop->requested()) {
            givenUpFor = "a stop was requested on this side";
            abandoned = true;  // never a cut to resume
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (!started && now - exchangeStart >= limits.head) {
            givenUpFor = "no whole head within " + durationText(limits.head);
            return true;  // a head dribbled out too slowly: no answer
        }
        if (tooSlow(now, bodyBytes)) {
            givenUpFor = "fewer than " + std::to_string(limits.leastProgressBytes()) +
                         " bytes in " + durationText(limits.leastProgressTime) + " (less than " +
                         std::to_string(limits.leastPaceBytesPerSecond) + " bytes a second)";
            return true;  // a trickle: treated as a stall
        }
        if (bodyBytes != bodyBytesSeen || headBytes != headBytesSeen) {
            bodyBytesSeen = bodyBytes;
            headBytesSeen = headBytes;
            lastData = now;
            return false;
        }
        if (now - lastData >= limits.stall) {
            givenUpFor = "nothing arrived for " + durationText(limits.stall);
            return true;
        }
        return false;
    }

    // How the run ended, from what the library returned.
    HttpEnding endingOf(CURLcode returned) {
        result = returned;
        if (redirected) return HttpEnding::Redirected;
        if (!started) return HttpEnding::NoAnswer;
        if (result == CURLE_OK) return HttpEnding::Complete;
        if (result == CURLE_BAD_CONTENT_ENCODING) {
            // Bytes that are not what their coding says: no cut, and asking
            // again brings the same.
            givenUpFor = "the body does not decode as \"" + head.contentCoding + "\" (" +
                         (libraryError[0] != '\0' ? std::string(libraryError)
                                                   : curl_easy_strerror(result)) +
                         ")";
            return HttpEnding::Abandoned;
        }
        // After the head only the total limit can time out.
        return abandoned || result == CURLE_OPERATION_TIMEDOUT ? HttpEnding::Abandoned
                                                               : HttpEnding::Interrupted;
    }

    // What went wrong, without the address (see HttpExchange::problem).
    std::string problemWords() const {
        if (curl == nullptr)
            return "no request could be made (no certificate authorities, or an unusable address)";
        if (refusedStatus == PROXY_AUTHENTICATION_REQUIRED)
            return "HTTP status 407: the proxy refused its credentials (see HTTP_PROXY)";
        if (refusedStatus != 0) return "HTTP status " + std::to_string(refusedStatus);
        if (!givenUpFor.empty() || redirected || abandoned)
            return givenUpFor;  // else stopped as told, or by the receiver: the caller knows why
        if (libraryError[0] != '\0') return libraryError;
        return result == CURLE_OK ? std::string() : curl_easy_strerror(result);
    }

    long retryAfterSeconds() const {
        if (const std::optional<std::int64_t> seconds = parseDigits(retryAfter))
            return static_cast<long>(std::min<std::int64_t>(*seconds, LONGEST_RETRY_AFTER));
        const std::optional<std::int64_t> at = httpDateSeconds(retryAfter);
        if (!at) return -1;
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        return *at <= now
                   ? 0
                   : static_cast<long>(std::min<std::int64_t>(*at - now, LONGEST_RETRY_AFTER));
    }

    // The exchange in one line of the support log.
    void logRun(HttpEnding ending) const {
        long status = 0;
        curl_off_t bytes = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchangeStart);
        char figures[96] = {};
        const std::string answered = status == 0 ? "no status" : "HTTP " + std::to_string(status);
        (void)std::snprintf(figures, sizeof figures, "%s, %lld bytes in %.3f s", answered.c_str(),
                            static_cast<long long>(bytes),
                            static_cast<double>(took.count()) / 1000);
        std::string line = "GET " + loggedAddress(address) + proxyShown + ": " + figures;
        const std::string problem = problemWords();
        if (ending == HttpEnding::Redirected) {
            line += ", redirected to " + shownAddressText(location);
        } else if (ending != HttpEnding::Complete) {
            line += std::string(", ") + ENDING_WORDS[static_cast<int>(ending)] +
                    (problem.empty() ? "" : ": " + problem);
        }
        logStep(line);
    }
};

const char* const TLS_SCHEME = "https";

bool isDecodedCoding(const std::string& coding) {
    for (const std::string& piece : piecesOf(coding, ',')) {
        const std::string one = asciiLowerCase(trimmedBlanks(piece));
        if (!one.empty() && !libraryDecodes(one)) return false;
    }
    return true;
}

std::optional<std::int64_t> httpDateSeconds(const std::string& date) {
    const time_t seconds = date.empty() ? -1 : curl_getdate(date.c_str(), nullptr);
    if (seconds < 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

void initialiseHttp() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;  // a failure shows in every exchange as no answer
}

namespace {

// The request as the installer sends every one, over https verified.
void setRequest(CURL* curl, HttpExchange::State& state, const HttpSetup& setup) {
    // The very parse that the caller judged is what the request is made of.
    curl_easy_setopt(curl, CURLOPT_CURLU, state.address.handle());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Offered "http/1.0" alone, some servers (Apache's mod_ssl) select
    // "http/1.1" all the same and the handshake fails, others (Go's) refuse
    // the offer: an HTTP/1.0 request offers none.
    curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     setup.userAgent.empty() ? nullptr : setup.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, state.serverHeaders);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, EVERY_CODING_DECODED);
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
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(setup.limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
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
    state.stop = setup.stop;
    const bool noAuthorities =
        setup.ownAuthorities && setup.caBundle.empty() && address.scheme() == TLS_SCHEME;
    state.curl = noAuthorities ? nullptr : curl_easy_init();
    if (state.curl == nullptr || !address.valid()) return;  // every run then ends without an answer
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
    if (proxy.empty() || curl == nullptr || target.empty()) return;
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
    if (m_state->address.scheme() != TLS_SCHEME)
        curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
}

void HttpExchange::limitTotalTime(HttpLimits::Duration time) {
    curl_easy_setopt(m_state->curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time.count()));
}

void HttpExchange::stopAtRedirects() { m_state->stopAtRedirects = true; }

void HttpExchange::askAsHttp11() {
    if (m_state->curl == nullptr) return;
    curl_easy_setopt(m_state->curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_state->curl, CURLOPT_SSL_ENABLE_ALPN, 1L);  // it offers "http/1.1"
    addHeader(CLOSING_CONNECTION);
}

void HttpExchange::addHeader(const std::string& line) {
    State& state = *m_state;
    if (state.curl == nullptr) return;
    curl_slist* const headers = curl_slist_append(state.serverHeaders, line.c_str());
    if (headers != nullptr) {
        state.serverHeaders = headers;
        curl_easy_setopt(state.curl, CURLOPT_HTTPHEADER, headers);
    }
}

const std::string& HttpExchange::redirectLocation() const { return m_state->location; }

long HttpExchange::refusedStatus() const { return m_state->refusedStatus; }

long HttpExchange::retryAfterSeconds() const { return m_state->retryAfterSeconds(); }

std::string HttpExchange::problem() const {
    const std::string words = m_state->problemWords();
    return words.empty() ? words : loggedAddress(m_state->address) + ": " + words;
}

HttpEnding HttpExchange::run(HttpReceiver& receiver) {
    State& state = *m_state;
    if (state.curl == nullptr) {
        logStep("GET " + problem());
        return HttpEnding::NoAnswer;
    }
    state.reset(receiver);
    const HttpEnding ending = state.endingOf(curl_easy_perform(state.curl));
    state.logRun(ending);
    return ending;
}
