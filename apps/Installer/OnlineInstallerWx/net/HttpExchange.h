#pragma once

#include "HttpLimits.h"
#include "ProxySetting.h"
#include "StopRequest.h"
#include "WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The scheme of addresses fetched over TLS.
extern const char* const TLS_SCHEME;

// An HTTP date ("Mon, 04 Jan 2027 10:00:00 GMT", or the older forms) in
// seconds since 1970; none when it does not read as one.
std::optional<std::int64_t> httpDateSeconds(const std::string& date);

// Sets up the HTTP library: once, at the very start of the process, before
// anything may start a thread.
void initialiseHttp();

// How every exchange of a run is made.
struct HttpSetup {
    HttpSetup(const HttpLimits& limits = HttpLimits())
        : limits(limits) {}  // NOLINT: a setup of limits alone

    HttpLimits limits;
    // The PEM text of the certificate authorities that https trusts instead
    // of the system's store. Empty: the system's store, unless ownAuthorities
    // says that the build's own could not be read; then https reaches no one.
    std::string caBundle;
    bool ownAuthorities = false;
    ProxySetting proxy;     // empty for none
    std::string userAgent;  // printable ASCII; empty: none is sent
    // Heard at least once a second: a requested stop ends the exchange
    // (Abandoned, or NoAnswer before the head). Null: never stopped.
    const StopRequest* stop = nullptr;
};

// The final answer's status line and headers, as far as the installer reads
// them (a missing header is empty). An answer that gives Content-Length or
// Location twice, differently, is no answer; where one of the validators
// below comes so, conflictingValidators is set and none is taken.
struct AnswerHead {
    long status = 0;                  // 0 for an answer without status line
    std::int64_t contentLength = -1;  // the length the library enforces; -1: none
    std::string acceptRanges;
    std::string entityTag;  // ETag
    std::string lastModified;
    std::string contentRange;
    std::string cacheControl;  // every line of it joined by ", "
    std::string date;  // the server's clock as it says it; empty when given twice, differently
    // The content coding the body came in (Content-Encoding, "gzip"), which
    // the receiver gets decoded; empty for none ("identity"). Then
    // contentLength counts the coded bytes, not the body's.
    std::string contentCoding;
    bool conflictingValidators = false;
    std::string address;  // the address that this answer came from
};

// Whether the exchange decodes a body in this coding (Content-Encoding: one
// or more of gzip, deflate, br, zstd, as the HTTP library was built with).
bool isDecodedCoding(const std::string& coding);

// Receives an answer whose status the installer accepts (1xx to 3xx, or none
// at all); returning false ends the exchange.
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    virtual bool answerStarts(const AnswerHead& head) = 0;
    virtual bool bodyArrives(const char* data, std::size_t size) = 0;
};

// Collects a whole body of at most maxBytes: a longer one ends the exchange
// (Abandoned), so that no text cut at the limit is ever taken.
class BodyCollector : public HttpReceiver {
public:
    explicit BodyCollector(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    bool answerStarts(const AnswerHead& head) override {
        m_announcedLength = head.contentLength;
        m_cacheControl = head.cacheControl;
        m_date = head.date;
        m_contentCoding = head.contentCoding;
        return true;
    }
    bool bodyArrives(const char* data, std::size_t size) override {
        if (size > m_maxBytes - m_bytes.size()) return false;
        m_bytes.append(data, size);
        return true;
    }
    const std::string& bytes() const { return m_bytes; }
    std::int64_t announcedLength() const { return m_announcedLength; }  // -1: none
    const std::string& cacheControl() const { return m_cacheControl; }
    const std::string& date() const { return m_date; }  // the answer's Date, empty for none
    // The coding the body came in, decoded; empty for none.
    const std::string& contentCoding() const { return m_contentCoding; }

private:
    const std::size_t m_maxBytes;
    std::int64_t m_announcedLength = -1;
    std::string m_cacheControl;
    std::string m_date;
    std::string m_contentCoding;
    std::string m_bytes;
};

// How an exchange ended.
enum class HttpEnding {
    NoAnswer,     // no usable answer began: unreachable, silent, head too long, 4xx or 5xx
    Complete,     // the whole body arrived
    Interrupted,  // the body stopped arriving for the stall limit, or the connection broke
    Abandoned,    // given up on this side: the receiver stopped it, or the time limit passed
    Redirected,   // a redirect that the exchange was told to stop at
};

// One HTTP/1.0 GET as the installer sends every request (over TLS without
// ALPN, which some servers answer with a protocol not offered): "Host" and
// "User-Agent" and no other header unless told, the address's path and query
// exactly as given, redirects not followed, and only the setup's proxy, which
// is sent the whole address and its credentials as Basic authorisation, at
// the address its name was looked up to (see lookUpProxy). Over https the
// server's certificate and host name are verified against the setup's
// authorities: a failure is no answer. A body that the server codes although
// nothing asked for it (Content-Encoding) reaches the receiver decoded; one
// in a coding that cannot be decoded ends the exchange once the receiver has
// heard of its head (Abandoned).
class HttpExchange {
public:
    HttpExchange(const WebAddress& address, const HttpSetup& setup);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Ends the whole exchange after this long, whatever the server does.
    void limitTotalTime(HttpLimits::Duration time);
    // A 301, 302, 303, 307 or 308 with a Location ends the exchange before
    // the receiver hears of it (Redirected); else it is received as any other.
    void stopAtRedirects();
    // Adds a header line ("Name: value", no control character).
    void addHeader(const std::string& line);
    // Asks as HTTP/1.1 with "Connection: close": for a range request, which
    // HTTP/1.0 servers may ignore.
    void askAsHttp11();

    HttpEnding run(HttpReceiver& receiver);

    // After a run that ended Redirected: the Location as the server gave it.
    const std::string& redirectLocation() const;
    // After a run: what went wrong, in English for a log, after the address
    // ("http://host/path: HTTP status 404", or the library's own words); empty
    // when nothing did, or when the receiver ended it.
    std::string problem() const;
    // After a run that ended NoAnswer: the 4xx or 5xx that came, 0 for none.
    long refusedStatus() const;
    // After a refusal: the seconds its Retry-After asked for (a number or a
    // date), -1 for none that can be read.
    long retryAfterSeconds() const;

    struct State;

private:
    void useProxy(const ProxySetting& proxy);

    std::unique_ptr<State> m_state;
};
