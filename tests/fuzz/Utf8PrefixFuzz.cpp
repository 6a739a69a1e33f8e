// The valid UTF-8 prefix of a body: the toolkit decodes it (the toolkit also
// takes some invalid forms, overlong ones for instance, which the prefix never
// holds).
#include "FuzzText.h"
#include "HttpFetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::size_t valid = validUtf8Length(bytes, size);
    fuzzCheck(valid <= size, "within the body");
    fuzzCheck(valid == 0 || !wxString::FromUTF8(bytes, valid).empty(), "the prefix decodes");
    return 0;
}
