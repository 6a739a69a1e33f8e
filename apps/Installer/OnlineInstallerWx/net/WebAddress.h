#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

// An address as the HTTP library's URL parser reads it, parsed once: what
// the installer decides about an address it decides from these parts, and
// the request it makes is made from the very same parse.
class WebAddress {
public:
    WebAddress() = default;
    WebAddress(const WebAddress& other);
    WebAddress& operator=(const WebAddress& other);
    WebAddress(WebAddress&&) = default;
    WebAddress& operator=(WebAddress&&) = default;
    ~WebAddress() = default;

    // An absolute address of a scheme the library knows, dot segments kept
    // as given; invalid when the library cannot read it, or when its host
    // holds a "%" once decoded.
    static WebAddress parse(const std::string& text);
    // The address that a reference (a redirect's Location, say) names,
    // relative to this one; invalid when it cannot be resolved.
    WebAddress resolved(const std::string& reference) const;

    bool valid() const { return m_url != nullptr; }
    std::string scheme() const;   // lower case
    std::string host() const;     // an IPv6 address in brackets, without its zone
    std::string port() const;     // as a number, or empty when none is given
    std::string path() const;     // as sent, not decoded
    std::string query() const;    // without the "?"
    bool hasCredentials() const;  // user or password before the host
    // The user and password before the host, decoded (empty when missing);
    // false when one does not decode or holds a NUL.
    bool credentials(std::string* user, std::string* password) const;
    // The last segment of the path, percent-decoded; empty when there is
    // none, or it holds a NUL once decoded.
    std::string fileName() const;
    // The whole address as the library writes it.
    std::string text() const;
    // The address that a request through a proxy names: the one a direct
    // request would use (no fragment, the path percent-encoded as the library
    // sends it), with the host and the port as given; empty if there is none.
    std::string proxyRequestTarget() const;

    // The library's handle of the parse, for the request; owned by this.
    CURLU* handle() const { return m_url.get(); }

private:
    void copyFrom(const WebAddress& other);
    // Drops the parse when it would not read the same each time.
    void keepOnlyIfStable();
    // A part, or empty when the address has none (or it does not decode).
    std::string part(CURLUPart which, unsigned int flags = 0) const;

    struct Free {
        void operator()(CURLU* url) const { curl_url_cleanup(url); }
    };
    std::unique_ptr<CURLU, Free> m_url;
};

// An address as the log shows it: scheme, host, port and path, "?..." in
// place of a query (it may hold a token), never credentials.
std::string loggedAddress(const WebAddress& address);

// An address's text as it came (one that was not accepted, say), without a
// user and password before its host, and cut before its query or fragment:
// "?..." in their place.
std::string shownAddressText(const std::string& addressText);
