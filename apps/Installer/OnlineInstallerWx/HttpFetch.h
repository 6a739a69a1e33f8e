#pragma once

#include <wx/string.h>

#include <functional>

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

// How long an exchange may wait: for the connection, and then for any data
// (the status line and headers, or the next bytes of the body).
struct HttpLimits {
    long connectSeconds = 10;
    long stallSeconds = 60;
};

// Sets up a client the way every request of the installer is made.
void prepareHttpClient(wxHTTP& http);

// Runs request (connecting, sending, reading the status line and headers) on
// a thread of its own and waits until it ends or the limits have passed; false
// in the second case. The client reads the headers without any time limit, so
// a request that is given up runs on unattended: it must own all it uses.
bool headersArrive(const HttpLimits& limits, std::function<void()> request);

// Makes every read of the body that follows fail once no data has come for
// the stall limit. Called once the answer's headers have been read.
void boundBodyReads(wxHTTP& http, const HttpLimits& limits);

// What a plain GET brought back.
struct HttpText {
    bool answered = false;  // false: unreachable server, no headers, 4xx or 5xx status
    wxString body;          // the whole body decoded from UTF-8
};

// One plain GET of path on the server.
HttpText fetchText(const ServerAddress& server, const wxString& path,
                   const HttpLimits& limits = HttpLimits());
