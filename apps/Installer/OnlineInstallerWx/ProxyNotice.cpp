#include "ProxyNotice.h"

#include "SupportLog.h"

#include <wx/translation.h>

namespace {

const char* const PROXY_NOT_USED_TEXT =
    wxTRANSLATE("HTTP_PROXY is not used: it names no HTTP proxy as host:port or http://host:port.");
const char* const PROXY_NOT_FOUND_TEXT =
    wxTRANSLATE("HTTP_PROXY is not used: the proxy's name could not be looked up.");

}  // namespace

ProxySetting proxyFromEnvironmentSaid(std::chrono::milliseconds within) {
    ProxyProblem problem = ProxyProblem::None;
    ProxySetting proxy = proxyFromEnvironment(within, &problem);
    if (problem != ProxyProblem::None) {
        const wxString why = wxGetTranslation(
            problem == ProxyProblem::NotProxy ? PROXY_NOT_USED_TEXT : PROXY_NOT_FOUND_TEXT);
        sayOnStandardError(why.utf8_string());
    }
    return proxy;
}
