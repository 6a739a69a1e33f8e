#include "PackageAddress.h"

#include "HttpExchange.h"
#include "PercentEncoding.h"

#include <wx/uri.h>

#include <algorithm>
#include <iterator>

namespace {

const char* const PACKAGE_SCHEMES[] = {"http", "https"};

}  // namespace

bool isAcceptedPackageAddress(const wxString& address) {
    for (const wxUniChar c : address) {
        if (c <= ' ' || c == 0x7f) {
            return false;
        }
    }
    const wxURI uri(address);
    return std::find(std::begin(PACKAGE_SCHEMES), std::end(PACKAGE_SCHEMES), uri.GetScheme()) !=
               std::end(PACKAGE_SCHEMES) &&
           !uri.GetServer().empty();
}

bool isAcceptedRedirect(const wxString& from, const wxString& to) {
    return isAcceptedPackageAddress(to) &&
           (wxURI(from).GetScheme() != TLS_SCHEME || wxURI(to).GetScheme() == TLS_SCHEME);
}

std::string packageFileName(const wxString& address) {
    const std::string path = wxURI(address).GetPath().utf8_string();
    std::string name;
    if (!percentDecoded(path.substr(path.rfind('/') + 1), &name)) {
        return std::string();
    }
    return name;
}
