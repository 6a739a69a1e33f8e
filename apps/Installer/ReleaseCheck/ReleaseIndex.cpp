/*
 * Writes and reads the text index of published packages, one release per line as name=value words,
 * and picks the newest release from it. Reading is strict: a line becomes a release only if it
 * holds exactly the six expected fields with valid values, and otherwise it is just counted. The
 * functions share no state; what parseReleaseIndex returns is what newestRelease searches.
 */
#include "ReleaseIndex.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

const char* const RELEASE_INDEX_PATH = "/release-index";

namespace {

// Empty text fails, which is how a missing field is caught in readEntry.
bool allOf(const std::string& text, const char* extra, bool (*isBase)(unsigned char)) {
    return !text.empty() && std::all_of(
                                text.begin(), text.end(),
                                [&](char c) {
                                    // The cast matters because the ctype functions are undefined
                                    // for negative char values.
                                    return isBase(static_cast<unsigned char>(c)) ||
                                           std::string(extra).find(c) != std::string::npos;
                                });
}

bool isLowerOrDigit(unsigned char c) { return std::islower(c) != 0 || std::isdigit(c) != 0; }
bool isAlphanumeric(unsigned char c) { return std::isalnum(c) != 0; }
bool isDigit(unsigned char c) { return std::isdigit(c) != 0; }
bool isUpperHex(unsigned char c) { return std::isdigit(c) != 0 || (c >= 'A' && c <= 'F'); }

// A signing time of at most 18 digits, which no int64 overflows.
bool readTime(const std::string& text, std::int64_t* time) {
    // Both checks must precede stoll, which throws on text without a number and on overflow. A
    // minus sign is no digit, so negative times are refused.
    if (!allOf(text, "", isDigit) || text.size() > 18) return false;
    *time = std::stoll(text);
    return true;
}

// May leave the release partly filled when it returns false, so the caller must discard it then.
bool readEntry(const std::string& line, PublishedRelease* release) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        // A word without an equals sign or a repeated name refuses the whole line.
        if (equals == std::string::npos ||
            !fields.emplace(word.substr(0, equals), word.substr(equals + 1)).second)
            return false;
    }
    release->os = fields["os"];
    release->channel = fields["channel"];
    release->version = fields["version"];
    release->file = fields["file"];
    release->keyId = fields["key"];
    // The lookups above insert absent names with empty values. A line lacking only os therefore
    // still counts six fields and fails on the empty os, while one extra field makes seven.
    return fields.size() == 6 && allOf(release->os, "_-", isLowerOrDigit) &&
           (release->channel == "release" || release->channel == "devel") &&
           allOf(release->version, ".+~_-", isAlphanumeric) &&
           allOf(release->file, ".+~_-", isAlphanumeric) && release->keyId.size() == 16 &&
           allOf(release->keyId, "", isUpperHex) && readTime(fields["signed"], &release->signedAt);
}

}  // namespace

// Checks nothing: a value holding a blank would be split into two words by readEntry.
std::string indexLine(const PublishedRelease& release) {
    return "os=" + release.os + " channel=" + release.channel + " version=" + release.version +
           " file=" + release.file + " signed=" + std::to_string(release.signedAt) +
           " key=" + release.keyId;
}

std::vector<PublishedRelease> parseReleaseIndex(const std::string& text, std::size_t* unreadLines) {
    std::vector<PublishedRelease> index;
    *unreadLines = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Blank lines do not count as unread. The carriage return is included because getline
        // leaves it on lines ending in CRLF.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        PublishedRelease release;
        if (readEntry(line, &release))
            index.push_back(release);
        else
            ++*unreadLines;
    }
    return index;
}

// The result points into index, so it is valid only while that vector lives unchanged; it is null
// when nothing matches. An empty keyIds accepts every key.
const PublishedRelease* newestRelease(const std::vector<PublishedRelease>& index,
                                      const std::string& os, const std::string& channel,
                                      const std::vector<std::string>& keyIds) {
    const PublishedRelease* newest = nullptr;
    for (const PublishedRelease& release : index) {
        const bool byKey = keyIds.empty() ||
                           std::find(keyIds.begin(), keyIds.end(), release.keyId) != keyIds.end();
        // On equal times the later line wins: of two matching entries signed at 100, the second is
        // returned.
        if (release.os == os && release.channel == channel && byKey &&
            (newest == nullptr || release.signedAt >= newest->signedAt))
            newest = &release;
    }
    return newest;
}

std::string channelName(bool developerChannel) { return developerChannel ? "devel" : "release"; }
