/*
 * Decodes percent sequences in two steps: their form is checked here first, because libcurl copies
 * a malformed sequence as it stands instead of failing. The output is written only on success.
 */
#include "PercentEncoding.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace {

bool isWellFormedPercentEncoding(const std::string& text) {
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        // Both digits must lie inside the text: in "a%4" the sign is at 1, and 3 >= 3 refuses it.
        if (at + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool percentDecoded(const std::string& text, std::string* decoded) {
    if (text.find('%') == std::string::npos) {
        *decoded = text;
        return true;
    }
    if (!isWellFormedPercentEncoding(text)) {
        return false;
    }
    int length = 0;
    const std::unique_ptr<char, decltype(&curl_free)> bytes(
        curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length),
        &curl_free);
    // length counts a decoded NUL too, so %00 is found here.
    if (!bytes || std::memchr(bytes.get(), '\0', static_cast<size_t>(length)) != nullptr) {
        return false;
    }
    decoded->assign(bytes.get(), static_cast<size_t>(length));
    return true;
}
