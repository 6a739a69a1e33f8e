#pragma once

#include <string>

// The HTTP proxy that every request of the installer goes through.
struct ProxySetting {
    std::string hostAndPort;  // "host:port"; empty: no proxy
    std::string user;         // credentials for the proxy, empty without
    std::string password;

    bool empty() const { return hostAndPort.empty(); }
};

// The proxy that an HTTP_PROXY value names: "host:port" or "http://host:port",
// either optionally with "user:password@" before the host (percent-encoded
// characters in the credentials are decoded). None when the value names no
// plain host name and a port from 1 to 65535.
ProxySetting proxyFromSetting(const std::string& value);

// "http://host:port": the proxy as the HTTP library takes it.
std::string proxyUrl(const ProxySetting& proxy);

// The proxy that HTTP_PROXY names (see proxyFromSetting). Its name is looked up
// only when a request is made (HttpExchange::useProxy).
ProxySetting proxyFromEnvironment();

// Whether the proxy's host name resolves within this many seconds: one that
// does not is no proxy. A lookup still running then is left to end on its own.
bool proxyResolves(const ProxySetting& proxy, long withinSeconds);
