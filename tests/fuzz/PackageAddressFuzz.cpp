// The check of the package address before any request is made.
#include "FuzzText.h"
#include "PackageAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    // The parity of the input's length chooses the last argument, so the fuzzer reaches both
    // settings without spending a byte of the address on it.
    const WebAddress address = acceptedPackageAddress(input.raw, ".dmg", input.raw.size() % 2 == 0);
    if (!address.valid()) {
        return 0;
    }
    fuzzCheck(input.raw.rfind("http://", 0) == 0 || input.raw.rfind("https://", 0) == 0,
              "an http or https address");
    // The raw input is checked, not the parsed parts, so a character that parsing dropped would
    // still be noticed.
    for (const char c : input.raw) {
        fuzzCheck(static_cast<unsigned char>(c) > ' ' && c != 0x7f,
                  "no blank or control character");
    }
    const std::string path = address.path();
    fuzzCheck(path.size() >= 4 && path.compare(path.size() - 4, 4, ".dmg") == 0,
              "the path ends with the extension");
    fuzzCheck(!address.host().empty() && !address.hasCredentials(), "a host, no credentials");
    // Nothing may be trimmed or rewritten: the address that was checked is the very text received.
    fuzzCheck(address.text() == input.raw, "read as written");
    return 0;
}
