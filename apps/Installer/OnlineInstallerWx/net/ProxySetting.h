#pragma once

#include <chrono>
#include <string>

// The HTTP proxy that every request of the installer goes through.
struct ProxySetting {
    std::string host;  // as the HTTP library reads it; empty: no proxy
    std::string port;
    std::string user;  // credentials for the proxy, empty without
    std::string password;
    // The address that the host's name was looked up to, once for the run;
    // empty when it was not looked up (the library then looks it up itself).
    std::string lookedUpAddress;

    bool empty() const { return host.empty(); }
    std::string hostAndPort() const { return host + ":" + port; }
};

// The proxy that an HTTP_PROXY value names, read by the HTTP library's URL
// parser: "host:port" or "http://host:port" (the scheme in any case, blanks
// around the value ignored), either optionally with "user:password@" before
// the host (percent-encoded characters in the credentials decoded). None when
// the value names no plain host name and a port from 1 to 65535.
ProxySetting proxyFromSetting(const std::string& value);

// "http://host:port": the proxy as the HTTP library takes it.
std::string proxyUrl(const ProxySetting& proxy);

// The proxy with its name looked up, within this long: none when it
// does not resolve in time (the lookup, still running then, is left to end on
// its own).
ProxySetting lookUpProxy(const ProxySetting& proxy, std::chrono::milliseconds within);

// Why HTTP_PROXY, set, names no proxy that is used.
enum class ProxyProblem {
    None,      // unset, blank, or used
    NotProxy,  // not an HTTP proxy as host:port or http://host:port
    NotFound,  // its name could not be looked up in time
};

// The proxy that HTTP_PROXY names, looked up within that long; problem,
// if given, gets why a value that is set is not used (the caller says so,
// without the value itself, which may hold a password). Read once per run,
// on the main thread.
ProxySetting proxyFromEnvironment(std::chrono::milliseconds within,
                                  ProxyProblem* problem = nullptr);
