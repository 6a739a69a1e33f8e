#include "WebAddress.h"

#include <algorithm>
#include <cctype>

WebAddress::WebAddress(const WebAddress& other) { copyFrom(other); }

WebAddress& WebAddress::operator=(const WebAddress& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

void WebAddress::copyFrom(const WebAddress& other) {
    m_url.reset(other.m_url ? curl_url_dup(other.m_url.get()) : nullptr);
    // The library's copy leaves an IPv6 address's zone behind: a copy must
    // name the interface that the original names.
    const std::string zone = other.part(CURLUPART_ZONEID);
    if (m_url && !zone.empty() &&
        curl_url_set(m_url.get(), CURLUPART_ZONEID, zone.c_str(), 0) != CURLUE_OK)
        m_url.reset();
}

void WebAddress::keepOnlyIfStable() {
    // A host that holds "%" once decoded names no machine, and the library
    // encodes it once more in its own parse each time the address is
    // written: the address judged would not stay the address requested.
    if (m_url && host().find('%') != std::string::npos) m_url.reset();
}

WebAddress WebAddress::parse(const std::string& text) {
    WebAddress address;
    address.m_url.reset(curl_url());
    if (!address.m_url || curl_url_set(address.m_url.get(), CURLUPART_URL, text.c_str(),
                                       CURLU_PATH_AS_IS) != CURLUE_OK)
        address.m_url.reset();
    address.keepOnlyIfStable();
    return address;
}

WebAddress WebAddress::resolved(const std::string& reference) const {
    WebAddress target(*this);
    if (target.m_url &&
        curl_url_set(target.m_url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        target.m_url.reset();
    target.keepOnlyIfStable();
    return target;
}

std::string WebAddress::part(CURLUPart which, unsigned int flags) const {
    char* text = nullptr;
    if (!m_url || curl_url_get(m_url.get(), which, &text, flags) != CURLUE_OK) return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

std::string WebAddress::scheme() const { return part(CURLUPART_SCHEME); }

std::string WebAddress::host() const { return part(CURLUPART_HOST); }

std::string WebAddress::port() const { return part(CURLUPART_PORT); }

std::string WebAddress::path() const { return part(CURLUPART_PATH); }

std::string WebAddress::query() const { return part(CURLUPART_QUERY); }

bool WebAddress::hasCredentials() const {
    char* text = nullptr;
    for (const CURLUPart which : {CURLUPART_USER, CURLUPART_PASSWORD}) {
        if (m_url && curl_url_get(m_url.get(), which, &text, 0) == CURLUE_OK) {
            curl_free(text);
            return true;
        }
    }
    return false;
}

bool WebAddress::credentials(std::string* user, std::string* password) const {
    const struct {
        CURLUPart which;
        std::string* value;
    } parts[] = {{CURLUPART_USER, user}, {CURLUPART_PASSWORD, password}};
    for (const auto& credential : parts) {
        char* text = nullptr;
        const CURLUcode read =
            m_url ? curl_url_get(m_url.get(), credential.which, &text, CURLU_URLDECODE)
                  : CURLUE_BAD_HANDLE;
        if (read == CURLUE_OK) {
            credential.value->assign(text);
            curl_free(text);
        } else if (read == CURLUE_NO_USER || read == CURLUE_NO_PASSWORD) {
            credential.value->clear();
        } else {
            return false;  // does not decode, or holds a NUL
        }
    }
    return true;
}

std::string WebAddress::fileName() const {
    const std::string path = this->path();
    const std::string segment = path.substr(path.rfind('/') + 1);
    int length = 0;
    char* decoded =
        curl_easy_unescape(nullptr, segment.c_str(), static_cast<int>(segment.size()), &length);
    if (decoded == nullptr) return std::string();
    std::string name(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return name.find('\0') == std::string::npos ? name : std::string();
}

std::string WebAddress::text() const { return part(CURLUPART_URL); }

std::string WebAddress::proxyRequestTarget() const {
    const std::string path = part(CURLUPART_PATH, CURLU_URLENCODE);
    if (path.empty()) return std::string();
    const std::string port = this->port();
    const std::string query = this->query();
    return scheme() + "://" + host() + (port.empty() ? "" : ":" + port) + path +
           (query.empty() ? "" : "?" + query);
}

std::string loggedAddress(const WebAddress& address) {
    if (!address.valid()) return "(no address)";
    const std::string port = address.port();
    return address.scheme() + "://" + address.host() + (port.empty() ? "" : ":" + port) +
           address.path() + (address.query().empty() ? "" : "?...");
}

// What a scheme is made of after its first letter (RFC 3986).
static const char* const SCHEME_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+.-";

std::string shownAddressText(const std::string& addressText) {
    const std::size_t query = addressText.find_first_of("?#");
    std::string shown = addressText.substr(0, query);
    // Where a browser could read a user and a password: after the scheme's
    // ":" (none for a relative address) and whatever slashes or backslashes
    // follow it ("http:/\\u:p@h", "http:u:p@h"), up to the authority's end at
    // the next slash or backslash. Everything to its last "@" goes.
    std::size_t start = 0;
    const std::size_t colon = shown.find(':');
    const bool hasScheme = colon != std::string::npos && colon > 0 &&
                           std::isalpha(static_cast<unsigned char>(shown[0])) &&
                           shown.find_first_not_of(SCHEME_CHARACTERS) == colon;
    if (hasScheme) start = colon + 1;
    start = std::min(shown.size(), shown.find_first_not_of("/\\", start));
    const std::size_t ends = std::min(shown.size(), shown.find_first_of("/\\", start));
    const std::size_t at = shown.rfind('@', ends == 0 ? 0 : ends - 1);
    if (at != std::string::npos && at >= start && at < ends) shown.erase(start, at + 1 - start);
    return query == std::string::npos ? shown : shown + "?...";
}
