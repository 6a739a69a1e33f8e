#include "UpdateQuery.h"

#include "Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

namespace {

const char* const ADDRESS_MARKER = "url=";
const char* const MIRROR_MARKER = " mirror=";
const char* const PACKAGE_EXTENSIONS[] = {".exe", ".dmg"};
const long MINUTES_PER_HOUR = 60;
const long SECONDS_PER_MINUTE = 60;

}  // namespace

std::string updateQueryPath(int utcOffsetHours, bool developer, const std::string& os,
                            const std::string& build) {
    std::string path = "/?a=OnlineInstaller-Master&b=" + build + "&o=" + os + "&tz=UTC+" +
                       std::to_string(utcOffsetHours) + "&brand=QRZ";
    if (developer) path += "&devel=1";
    return path;
}

int wholeHoursOf(long offsetMinutes) {
    return static_cast<int>(offsetMinutes / MINUTES_PER_HOUR);  // truncates toward zero
}

int localUtcOffsetHours() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The offset of this moment, daylight saving included.
    return ::localtime_r(&now, &local) != nullptr
               ? wholeHoursOf(local.tm_gmtoff / SECONDS_PER_MINUTE)
               : 0;
}

std::string packageExtension(const std::string& packageFileName) {
    const size_t dot = packageFileName.rfind('.');
    return dot == std::string::npos ? std::string() : packageFileName.substr(dot);
}

namespace {

// The address after a marker at markerEnd: past one separator character, up
// to and including the first ".exe", ".dmg" or packageExtension after it, or
// to the end of the answer without any.
std::string addressAfter(const std::string& answer, size_t markerEnd,
                         const std::string& packageExtension) {
    size_t start = markerEnd;
    if (start < answer.length()) {
        // The one character between the marker and the address, of the answer's UTF-8.
        start += std::max<size_t>(1, utf8CharacterBytes(static_cast<unsigned char>(answer[start])));
    }
    if (start >= answer.length()) return std::string();
    size_t end = std::string::npos;  // just past the extension of the address
    std::vector<std::string> extensions(std::begin(PACKAGE_EXTENSIONS),
                                        std::end(PACKAGE_EXTENSIONS));
    if (!packageExtension.empty()) extensions.push_back(packageExtension);
    for (const std::string& extension : extensions) {
        const size_t found = answer.find(extension, start);
        if (found == std::string::npos) continue;
        const size_t candidate = found + extension.length();
        if (end == std::string::npos || candidate < end) end = candidate;
    }
    return answer.substr(start, end == std::string::npos ? end : end - start);
}

}  // namespace

std::optional<std::string> findDownloadAddress(const std::string& answer,
                                               const std::string& packageExtension) {
    const size_t marker = answer.find(ADDRESS_MARKER);
    if (marker == std::string::npos) return std::nullopt;
    return addressAfter(answer, marker + std::strlen(ADDRESS_MARKER), packageExtension);
}

std::vector<std::string> findMirrorAddresses(const std::string& answer,
                                             const std::string& packageExtension) {
    std::vector<std::string> mirrors;
    const size_t url = answer.find(ADDRESS_MARKER);
    if (url == std::string::npos) return mirrors;
    const std::string first =
        addressAfter(answer, url + std::strlen(ADDRESS_MARKER), packageExtension);
    size_t from = url + std::strlen(ADDRESS_MARKER) + first.size();
    while (mirrors.size() < MOST_MIRRORS) {
        const size_t marker = answer.find(MIRROR_MARKER, from);
        if (marker == std::string::npos) break;
        const size_t markerEnd = marker + std::strlen(MIRROR_MARKER);
        std::string mirror = addressAfter(answer, markerEnd, packageExtension);
        from = markerEnd + mirror.size();
        if (!mirror.empty()) mirrors.push_back(std::move(mirror));
    }
    return mirrors;
}
