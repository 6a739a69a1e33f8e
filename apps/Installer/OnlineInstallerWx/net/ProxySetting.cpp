#include "ProxySetting.h"

#include "TextTrim.h"
#include "WebAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

const char* const PROXY_VARIABLE = "HTTP_PROXY";
const char* const PROXY_SCHEME = "http";
const char* const SCHEME_SEPARATOR = "://";
const unsigned long LARGEST_PORT = 65535;

bool isPlainHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool isPlainHost(const std::string& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), isPlainHostCharacter);
}

bool isUsablePort(const std::string& port) {
    const unsigned long number = std::strtoul(port.c_str(), nullptr, 10);
    return !port.empty() && number >= 1 && number <= LARGEST_PORT;
}

// The numeric address a name resolves to, empty when it does not within the
// bound. The system's lookup has no time limit of its own, so it runs beside
// the caller, which waits for it no longer than the bound.
std::string lookedUp(const std::string& host, std::chrono::milliseconds within) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        std::string address;
    };
    const auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            std::string address;
            if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
                char numeric[NI_MAXHOST] = "";
                if (::getnameinfo(found->ai_addr, found->ai_addrlen, numeric, sizeof numeric,
                                  nullptr, 0, NI_NUMERICHOST) == 0)
                    address = numeric;
                ::freeaddrinfo(found);
            }
            if (address.find(':') != std::string::npos)
                address = "[" + address + "]";  // IPv6, as the library takes it
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->finished = true;
            lookup->address = address;
            lookup->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::string();  // no thread for the lookup: no proxy
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    const bool finished =
        lookup->ended.wait_for(lock, within, [&lookup] { return lookup->finished; });
    return finished ? lookup->address : std::string();
}

}  // namespace

ProxySetting proxyFromSetting(const std::string& value) {
    std::string text = trimmedBlanks(value);
    if (text.find(SCHEME_SEPARATOR) == std::string::npos)
        text = PROXY_SCHEME + std::string(SCHEME_SEPARATOR) + text;
    const WebAddress address = WebAddress::parse(text);
    ProxySetting proxy;
    const std::string path = address.path();
    if (!address.valid() || address.scheme() != PROXY_SCHEME || !isPlainHost(address.host()) ||
        !isUsablePort(address.port()) || (!path.empty() && path != "/") ||
        !address.query().empty() || !address.credentials(&proxy.user, &proxy.password) ||
        (address.hasCredentials() && proxy.user.empty()))
        return ProxySetting();
    proxy.host = address.host();
    proxy.port = address.port();
    // The proxy is named to the library again (see proxyUrl): a host it would
    // then read otherwise ("%38" decodes to "8", which is the address 0.0.0.8)
    // is no proxy, so that the one looked up is the one used.
    const WebAddress named = WebAddress::parse(proxyUrl(proxy));
    if (named.host() != proxy.host || named.port() != proxy.port) return ProxySetting();
    return proxy;
}

std::string proxyUrl(const ProxySetting& proxy) {
    return PROXY_SCHEME + std::string(SCHEME_SEPARATOR) + proxy.hostAndPort();
}

ProxySetting lookUpProxy(const ProxySetting& proxy, std::chrono::milliseconds within) {
    ProxySetting found = proxy;
    found.lookedUpAddress = lookedUp(proxy.host, within);
    return found.lookedUpAddress.empty() ? ProxySetting() : found;
}

ProxySetting proxyFromEnvironment(std::chrono::milliseconds within, ProxyProblem* problem) {
    ProxyProblem why = ProxyProblem::None;
    ProxySetting found;
    // Read before any request; nothing sets the environment while the installer runs.
    const char* setting = std::getenv(PROXY_VARIABLE);  // NOLINT(concurrency-mt-unsafe)
    if (setting != nullptr && !trimmedBlanks(std::string(setting)).empty()) {
        const ProxySetting named = proxyFromSetting(setting);
        found = named.empty() ? ProxySetting() : lookUpProxy(named, within);
        why = named.empty()   ? ProxyProblem::NotProxy
              : found.empty() ? ProxyProblem::NotFound
                              : ProxyProblem::None;
    }
    if (problem != nullptr) *problem = why;
    return found;
}
