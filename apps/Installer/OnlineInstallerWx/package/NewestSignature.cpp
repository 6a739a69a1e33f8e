#include "NewestSignature.h"

#include "DecimalNumber.h"
#include "PackageSignature.h"
#include "PrivateFiles.h"

#include <algorithm>
#include <vector>

namespace {

const char* const FILE_NAME_START = "/newest-signature-";
const char* const RELEASED_RUN_CHANNEL = "release";
const char* const DEVELOPER_RUN_CHANNEL = "devel";

// The 19 digits of the largest signed 64-bit number, and a line end.
const std::size_t MOST_FILE_BYTES = 20;

// The ids of the keys, sorted, joined by "-": the same set, the same name.
std::string keySetName(const std::string& publicKeys) {
    std::vector<MinisignPublicKey> keys;
    if (!parsePublicKeys(publicKeys, &keys)) return "none";
    std::vector<std::string> ids;
    ids.reserve(keys.size());
    for (const MinisignPublicKey& key : keys) ids.push_back(keyIdText(key.keyId));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string name;
    for (const std::string& id : ids) name += (name.empty() ? "" : "-") + id;
    return name;
}

std::int64_t latestRemembered(std::time_t now) {
    return static_cast<std::int64_t>(now) + MOST_SECONDS_AHEAD;
}

}  // namespace

std::string newestSignaturePath(const std::string& stateFolder, bool developerRun,
                                const std::string& publicKeys) {
    return stateFolder + FILE_NAME_START +
           (developerRun ? DEVELOPER_RUN_CHANNEL : RELEASED_RUN_CHANNEL) + "-" +
           keySetName(publicKeys);
}

std::int64_t newestSignatureSeen(const std::string& path, std::time_t now) {
    std::string text;
    if (!readOwnFile(path, MOST_FILE_BYTES, &text) || text.empty()) return 0;
    if (text.back() == '\n') text.pop_back();
    const std::optional<std::int64_t> seconds = parseDigits(text);
    return seconds ? std::min(*seconds, latestRemembered(now)) : 0;
}

bool rememberNewestSignature(const std::string& path, std::int64_t signedAt, std::time_t now) {
    const std::int64_t kept = std::min(signedAt, latestRemembered(now));
    return kept <= newestSignatureSeen(path, now) ||
           replaceFileWhole(path, std::to_string(kept) + "\n");
}
