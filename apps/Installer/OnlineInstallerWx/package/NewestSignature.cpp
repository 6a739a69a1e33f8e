#include "NewestSignature.h"

#include "DecimalNumber.h"
#include "HttpExchange.h"
#include "PackageSignature.h"
#include "PrivateFiles.h"
#include "TextLines.h"

#include <dirent.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

const char* const FILE_NAME_START = "/newest-signature-";
const char* const RELEASED_RUN_CHANNEL = "release";
const char* const DEVELOPER_RUN_CHANNEL = "devel";

// The 19 digits of the largest signed 64-bit number, and a line end.
const std::size_t MOST_FILE_BYTES = 20;

// Of the memory files in the state folder, at most this many are read: the
// folder is the user's own, and holds a few.
const std::size_t MOST_MEMORY_FILES = 64;

// The ids of the trusted keys, sorted, once each.
std::vector<std::string> trustedKeyIds(const std::string& publicKeys) {
    std::vector<std::string> ids = keyIdsOf(publicKeys);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Whether a file name after the channel's prefix names key ids, joined by
// "-", of which one is trusted: a key's own file, or the file that earlier
// installers kept for a set of keys (the old and the new one, during a
// rotation). A staging build's file names only keys this build does not trust.
bool namesATrustedKey(const std::string& ids, const std::vector<std::string>& trusted) {
    for (const std::string& id : piecesOf(ids, '-'))
        if (std::binary_search(trusted.begin(), trusted.end(), id)) return true;
    return false;
}

// A kept time as the clocks let it be believed: with two clocks, one further
// ahead than a day after both was kept under a wrong clock.
std::int64_t believable(std::int64_t kept, const JudgingClocks& clocks) {
    return clocks.server ? std::min(kept, clocks.latest() + MOST_SECONDS_AHEAD) : kept;
}

}  // namespace

std::int64_t JudgingClocks::earliest() const { return server ? std::min(local, *server) : local; }

std::int64_t JudgingClocks::latest() const { return server ? std::max(local, *server) : local; }

JudgingClocks judgingClocks(const std::string& httpsDate) {
    JudgingClocks clocks;
    clocks.local = static_cast<std::int64_t>(std::time(nullptr));
    const std::optional<std::int64_t> date = httpDateSeconds(httpsDate);
    if (date && *date > 0) clocks.server = date;
    return clocks;
}

std::optional<std::int64_t> keptSigningTime(const std::string& path) {
    std::string text;
    if (!readOwnFile(path, MOST_FILE_BYTES, &text) || text.empty()) return std::nullopt;
    if (text.back() == '\n') text.pop_back();
    return parseDigits(text);
}

SignatureMemory::SignatureMemory(std::string stateFolder, bool developerRun,
                                 const std::string& publicKeys)
    : m_folder(std::move(stateFolder)),
      m_channel(developerRun ? DEVELOPER_RUN_CHANNEL : RELEASED_RUN_CHANNEL),
      m_keys(trustedKeyIds(publicKeys)) {}

std::string SignatureMemory::pathFor(const KeyId& keyId) const {
    return m_folder + FILE_NAME_START + m_channel + "-" + keyIdText(keyId);
}

std::vector<std::string> SignatureMemory::readPaths() const {
    std::vector<std::string> paths;
    DIR* const folder = isKept() ? ::opendir(m_folder.c_str()) : nullptr;
    if (folder == nullptr) return paths;
    const std::string start = std::string(FILE_NAME_START + 1) + m_channel + "-";
    // readdir is safe on a stream that no other thread reads.
    while (const dirent* entry = ::readdir(folder)) {  // NOLINT(concurrency-mt-unsafe)
        const std::string name = entry->d_name;
        if (startsWith(name, start) && namesATrustedKey(name.substr(start.size()), m_keys))
            paths.push_back(m_folder + "/" + name);
        if (paths.size() == MOST_MEMORY_FILES) break;
    }
    ::closedir(folder);
    return paths;
}

std::int64_t SignatureMemory::newestSeen(const JudgingClocks& clocks) const {
    std::int64_t newest = 0;
    for (const std::string& path : readPaths())
        newest = std::max(newest, keptSigningTime(path).value_or(0));
    return believable(newest, clocks);
}

bool SignatureMemory::remember(const KeyId& keyId, std::int64_t signedAt,
                               const JudgingClocks& clocks) const {
    if (!isKept()) return false;
    const std::string path = pathFor(keyId);
    const std::int64_t kept = std::min(signedAt, clocks.earliest() + MOST_SECONDS_AHEAD);
    const std::int64_t stored = keptSigningTime(path).value_or(0);
    const std::int64_t believed = believable(stored, clocks);
    if (kept <= believed && stored == believed) return true;
    // A time kept under a wrong clock goes, as the clocks now show it.
    return replaceFileWhole(path, std::to_string(std::max(kept, believed)) + "\n");
}
