// The download address taken from the update server's answer, against a
// model of the rule written over the answer's UTF-8 bytes.
#include "FuzzText.h"
#include "UpdateQuery.h"

namespace {

// The extension of a Linux build's package, beside the two of every build.
const char* const PACKAGE_EXTENSION = ".deb";

// Bytes of the UTF-8 character whose first byte is lead.
std::size_t characterBytes(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// "url=", one character, then up to and including the first ".exe", ".dmg" or
// PACKAGE_EXTENSION after it, or to the end.
bool modelAddress(const std::string& answer, std::string* address) {
    const std::size_t marker = answer.find("url=");
    if (marker == std::string::npos) {
        return false;
    }
    std::size_t start = marker + 4;
    if (start < answer.size()) {
        start += characterBytes(static_cast<unsigned char>(answer[start]));
    }
    std::size_t end = std::string::npos;
    for (const char* extension : {".exe", ".dmg", PACKAGE_EXTENSION}) {
        const std::size_t found =
            start < answer.size() ? answer.find(extension, start) : std::string::npos;
        if (found != std::string::npos && (end == std::string::npos || found + 4 < end)) {
            end = found + 4;
        }
    }
    *address =
        start >= answer.size()
            ? std::string()
            : answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const std::optional<std::string> address = findDownloadAddress(input.bytes, PACKAGE_EXTENSION);
    const bool found = address.has_value();
    std::string expected;
    fuzzCheck(found == modelAddress(input.bytes, &expected), "whether an address is found");
    fuzzCheck(!found || *address == expected, "the address");
    return 0;
}
