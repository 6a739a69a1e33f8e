/*
 * Splits a configured server address into host and port, and puts such parts together again as a
 * URL.
 */
#include "ServerAddress.h"

namespace {

const std::size_t MOST_PORT_DIGITS = 5;
const unsigned long LARGEST_PORT = 65535;

}  // namespace

ServerAddress parseServerAddress(const wxString& hostAndPort) {
    ServerAddress address;
    // Searches from the end, so "[::1]:8080" splits at its last colon.
    const int colon = hostAndPort.Find(':', true);
    // The colons of an IPv6 address in brackets ("[::1]") name no port.
    if (colon == wxNOT_FOUND || colon < hostAndPort.Find(']', true)) {
        address.host = hostAndPort;
        return address;
    }
    address.host = hostAndPort.Left(colon);
    const wxString digits = hostAndPort.Mid(colon + 1);
    unsigned long port = 0;
    // The digit check comes first because ToULong alone would take a sign or leading blanks.
    // "70000" has five digits but exceeds the limit, so the port stays 0.
    if (!digits.empty() && digits.length() <= MOST_PORT_DIGITS &&
        digits.find_first_not_of("0123456789") == wxString::npos && digits.ToULong(&port, 10) &&
        port <= LARGEST_PORT) {
        address.port = static_cast<unsigned short>(port);
    }
    return address;
}

std::string serverUrl(const ServerAddress& server, const wxString& path) {
    wxString url = server.scheme + "://" + server.host;
    if (server.port != 0) {
        url << ":" << server.port;
    }
    return (url + path).utf8_string();
}
