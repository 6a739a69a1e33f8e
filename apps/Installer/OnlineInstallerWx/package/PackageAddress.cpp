#include "PackageAddress.h"

#include "HttpExchange.h"
#include "PackageSignature.h"
#include "TextLines.h"

namespace {

const char* const PLAIN_SCHEME = "http";

// Nothing that could split or stretch the request line: no blank, no control.
bool holdsNoBlankOrControl(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) == 0x7f)
            return false;
    return true;
}

// An address the worker may request at all.
bool isFetchable(const WebAddress& address) {
    const std::string scheme = address.scheme();
    return address.valid() && (scheme == PLAIN_SCHEME || scheme == TLS_SCHEME) &&
           !address.host().empty() && !address.hasCredentials();
}

}  // namespace

WebAddress acceptedPackageAddress(const std::string& text, const std::string& extension,
                                  bool tlsOnly) {
    WebAddress address = WebAddress::parse(text);
    // What the library would write differently is what the server and the
    // library could read differently: "http:/host", "HTTP://", a port "080".
    if (!holdsNoBlankOrControl(text) || !isFetchable(address) || address.text() != text ||
        extension.empty() || !endsWith(address.path(), extension) ||
        (tlsOnly && address.scheme() != TLS_SCHEME))
        return WebAddress();
    return address;
}

WebAddress acceptedRedirect(const WebAddress& from, const std::string& location) {
    WebAddress target = from.resolved(location);
    if (!isFetchable(target) || (from.scheme() == TLS_SCHEME && target.scheme() != TLS_SCHEME))
        return WebAddress();
    return target;
}

std::string packageFileName(const WebAddress& address) { return address.fileName(); }

WebAddress signatureAddress(const WebAddress& packageAddress) {
    return WebAddress::parse(packageAddress.text() + SIGNATURE_SUFFIX);
}

WebAddress acceptedMirror(const std::string& text, const WebAddress& address,
                          const std::string& extension, bool tlsOnly) {
    WebAddress mirror = acceptedPackageAddress(text, extension, tlsOnly);
    if (!mirror.valid() || packageFileName(mirror) != packageFileName(address)) return WebAddress();
    return mirror;
}
