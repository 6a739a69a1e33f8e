#pragma once

#include <wx/string.h>

#include <string>

// A server's address as the build gives it: "host" or "host:port", reached
// over "http" or "https".
struct ServerAddress {
    wxString scheme = "http";
    wxString host;
    unsigned short port = 0;  // 0: the scheme's default port
};

// Splits "host" or "host:port" (the host may be an IPv6 address in brackets);
// a missing, malformed (anything but up to five digits) or zero port gives 0.
ServerAddress parseServerAddress(const wxString& hostAndPort);

// The address of path on the server: "scheme://host[:port]path".
std::string serverUrl(const ServerAddress& server, const wxString& path);
