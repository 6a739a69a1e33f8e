#include "ProxySetting.h"

#include "PercentEncoding.h"
#include "ServerAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

const char* const PROXY_VARIABLE = "HTTP_PROXY";
const char* const PROXY_SCHEME_PREFIX = "http://";

bool isProxyHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// "user:password" (or "user" alone) into the setting; false when malformed.
bool takeCredentials(const std::string& userInfo, ProxySetting* proxy) {
    const size_t colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? "" : userInfo.substr(colon + 1);
    return !user.empty() && percentDecoded(user, &proxy->user) &&
           percentDecoded(password, &proxy->password);
}

}  // namespace

ProxySetting proxyFromSetting(const std::string& value) {
    std::string rest = value;
    if (rest.compare(0, std::strlen(PROXY_SCHEME_PREFIX), PROXY_SCHEME_PREFIX) == 0) {
        rest.erase(0, std::strlen(PROXY_SCHEME_PREFIX));
        if (!rest.empty() && rest.back() == '/') {
            rest.pop_back();
        }
    }
    ProxySetting proxy;
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        if (!takeCredentials(rest.substr(0, at), &proxy)) {
            return ProxySetting();
        }
        rest.erase(0, at + 1);
    }
    const ServerAddress server = parseServerAddress(wxString::FromUTF8(rest));
    const std::string host = server.host.utf8_string();
    if (server.port == 0 || host.empty() ||
        !std::all_of(host.begin(), host.end(), isProxyHostCharacter)) {
        return ProxySetting();
    }
    proxy.hostAndPort = host + ":" + std::to_string(server.port);
    return proxy;
}

std::string proxyUrl(const ProxySetting& proxy) { return PROXY_SCHEME_PREFIX + proxy.hostAndPort; }

ProxySetting proxyFromEnvironment() {
    // Read before any request; nothing sets the environment while the installer runs.
    const char* setting = std::getenv(PROXY_VARIABLE);  // NOLINT(concurrency-mt-unsafe)
    return setting != nullptr ? proxyFromSetting(setting) : ProxySetting();
}

bool proxyResolves(const ProxySetting& proxy, long withinSeconds) {
    // The system's lookup has no time limit of its own, so it runs beside the
    // caller, which waits for it no longer than the bound.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        bool resolved = false;
    };
    const auto lookup = std::make_shared<Lookup>();
    const std::string host = proxy.hostAndPort.substr(0, proxy.hostAndPort.rfind(':'));
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const bool resolved = ::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0;
            if (resolved) {
                ::freeaddrinfo(found);
            }
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->finished = true;
            lookup->resolved = resolved;
            lookup->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread for the lookup: no proxy
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    return lookup->ended.wait_for(lock, std::chrono::seconds(withinSeconds), [&lookup] {
        return lookup->finished;
    }) && lookup->resolved;
}
