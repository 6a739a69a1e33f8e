#include "HttpFetch.h"

#include <wx/protocol/http.h>
#include <wx/sstream.h>

#include <algorithm>
#include <memory>

const char* const INSTALLER_USER_AGENT = "wxWidgets 2.x";

ServerAddress parseServerAddress(const wxString& hostAndPort) {
    ServerAddress address;
    const int colon = hostAndPort.Find(':', true);
    if (colon == wxNOT_FOUND) {
        address.host = hostAndPort;
        return address;
    }
    address.host = hostAndPort.Left(colon);
    unsigned long port = 0;
    if (hostAndPort.Mid(colon + 1).ToULong(&port, 10) && port <= 65535) {
        address.port = static_cast<unsigned short>(port);
    }
    return address;
}

void prepareHttpClient(wxHTTP& http) {
    // The toolkit would announce its own version otherwise.
    http.SetHeader("User-Agent", INSTALLER_USER_AGENT);
}

void boundBodyReads(wxHTTP& http, long stallSeconds) {
    // The client leaves its socket blocking, where no wait is ever bounded;
    // without that flag every wait ends after the timeout. A stalled read of
    // the stream waits twice before it reports the failure, hence the half.
    if (!http.IsOk() || static_cast<int>(http.GetSocket()) < 0) {
        return;  // already closed: nothing more will be waited for
    }
    http.SetFlags(wxSOCKET_WAITALL);
    http.SetTimeout(std::max(1L, stallSeconds / 2));
}

HttpText fetchText(const ServerAddress& server, const wxString& path) {
    wxHTTP http;
    prepareHttpClient(http);
    http.Connect(server.host, server.port);  // a failure shows as a missing stream
    std::unique_ptr<wxInputStream> in(http.GetInputStream(path));
    HttpText text;
    if (in) {
        boundBodyReads(http, HTTP_STALL_SECONDS);
        text.answered = true;
        wxStringOutputStream out(&text.body, wxConvUTF8);
        in->Read(out);
    }
    return text;
}
