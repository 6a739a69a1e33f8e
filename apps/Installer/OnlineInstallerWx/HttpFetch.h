#pragma once

#include <wx/string.h>

class wxHTTP;

// The update server's address as the build gives it: "host" or "host:port".
struct ServerAddress {
    wxString host;
    unsigned short port = 0;  // 0: HTTP's default port
};

// Splits "host" or "host:port"; a missing, malformed or zero port gives 0.
ServerAddress parseServerAddress(const wxString& hostAndPort);

// The User-Agent the installer announces in every request.
extern const char* const INSTALLER_USER_AGENT;

// Sets up a client the way every request of the installer is made.
void prepareHttpClient(wxHTTP& http);

// One plain GET of path on the server; returns the whole body decoded from
// UTF-8, or an empty string when no answer with a body came back (unreachable
// server, 4xx or 5xx status, empty body).
wxString fetchText(const ServerAddress& server, const wxString& path);
