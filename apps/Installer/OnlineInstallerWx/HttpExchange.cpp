#include "HttpExchange.h"

#include "HttpExchangeState.h"
#include "SupportLog.h"

#include <curl/curl.h>

#include <string>

const char* const INSTALLER_USER_AGENT = "wxWidgets 2.x";
const char* const TLS_SCHEME = "https";

namespace {

// Headers the library would add on its own; an empty value removes one.
const char* const REMOVED_HEADERS[] = {"Accept:", "Proxy-Connection:"};
const char* const REQUEST_PROTOCOLS = "http,https";
const char* const CLOSING_CONNECTION = "Connection: close";
const long PROXY_AUTHENTICATION_REQUIRED = 407;
const long VERIFY_HOST_NAME = 2;  // the certificate must name the host

}  // namespace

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

void HttpExchange::askAsHttp11() {
    if (m_state->curl == nullptr) {
        return;
    }
    curl_easy_setopt(m_state->curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_state->curl, CURLOPT_SSL_ENABLE_ALPN, 1L);  // it offers "http/1.1"
    addHeader(CLOSING_CONNECTION);
}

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

long HttpExchange::retryAfterSeconds() const { return m_state->retryAfterSeconds(); }

std::string HttpExchange::problem() const {
    const std::string words = problemWords();
    return words.empty() ? words : loggedAddress(m_state->address) + ": " + words;
}

std::string HttpExchange::problemWords() const {
    const State& state = *m_state;
    if (state.curl == nullptr) {
        return "no request could be made (no certificate authorities, or an unusable address)";
    }
    if (state.refusedStatus == PROXY_AUTHENTICATION_REQUIRED) {
        return "HTTP status 407: the proxy refused its credentials (see HTTP_PROXY)";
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
    return state.libraryWords();
}

HttpEnding HttpExchange::run(HttpReceiver& receiver) {
    State& state = *m_state;
    if (state.curl == nullptr) {
        logStep("GET " + problem());
        return HttpEnding::NoAnswer;
    }
    state.reset(receiver);
    const HttpEnding ending = state.endingOf(curl_easy_perform(state.curl));
    state.logRun(ending, problemWords());
    return ending;
}
