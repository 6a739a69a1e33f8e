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

// The longest a read of an answer may wait for data before it fails.
const long HTTP_STALL_SECONDS = 60;

// Sets up a client the way every request of the installer is made.
void prepareHttpClient(wxHTTP& http);

// Makes every read of the body that follows fail once no data has come for
// stallSeconds. Called once the answer's headers have been read.
void boundBodyReads(wxHTTP& http, long stallSeconds);

// What a plain GET brought back.
struct HttpText {
    bool answered = false;  // false: unreachable server, no headers, 4xx or 5xx status
    wxString body;          // the whole body decoded from UTF-8
};

// One plain GET of path on the server.
HttpText fetchText(const ServerAddress& server, const wxString& path);
