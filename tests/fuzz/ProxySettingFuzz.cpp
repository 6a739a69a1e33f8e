// The proxy that an HTTP_PROXY value names.
#include "FuzzText.h"
#include "ProxySetting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const ProxySetting proxy = proxyFromSetting(input.raw);
    if (!proxy.empty()) {
        // Reading the result again must change nothing: a host:port is already in its final form.
        fuzzCheck(proxyFromSetting(proxy.hostAndPort()).hostAndPort() == proxy.hostAndPort(),
                  "the proxy names itself");
        // A slash or an @ here would be left over from a scheme, a path or credentials.
        fuzzCheck(proxy.hostAndPort().find_first_of("/@ \t\r\n") == std::string::npos,
                  "a plain host:port");
    } else {
        fuzzCheck(proxy.user.empty() && proxy.password.empty(), "no credentials without a proxy");
    }
    return 0;
}
