// The check of the package address before any request is made.
#include "FuzzText.h"
#include "PackageAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    if (!isAcceptedPackageAddress(input.text)) {
        return 0;
    }
    fuzzCheck(input.text.StartsWith("http://") || input.text.StartsWith("https://"),
              "an http or https address");
    for (const wxUniChar c : input.text) {
        fuzzCheck(c > ' ' && c != 0x7f, "no blank or control character");
    }
    return 0;
}
