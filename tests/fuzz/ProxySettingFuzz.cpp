// The proxy that an HTTP_PROXY value names.
#include "DownloadWorker.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const std::string proxy = proxyFromSetting(input.raw);
    if (!proxy.empty()) {
        fuzzCheck(proxyFromSetting(proxy) == proxy, "the proxy names itself");
        fuzzCheck(proxy.find_first_of("/@ \t\r\n") == std::string::npos, "a plain host:port");
    }
    return 0;
}
