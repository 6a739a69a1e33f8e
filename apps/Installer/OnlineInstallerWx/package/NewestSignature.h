#pragma once

#include "PackageSignature.h"  // MOST_SECONDS_AHEAD

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The signing time (seconds since 1970) of the newest package this user's
// installer has verified, kept in the user's state folder, so that a network
// that serves an older signed package (an old release, replayed) is refused.

// The clocks that signing times are judged by: this computer's, which anyone
// who answers its time requests can set, and the Date of an answer that came
// over verified https (the vendor's server or its CDN), which the network
// cannot. No one clock decides alone where there are two.
struct JudgingClocks {
    std::int64_t local = 0;
    std::optional<std::int64_t> server;  // none over plain http, or without a Date

    // The earlier and the later of the two (the local clock alone without a server's).
    std::int64_t earliest() const;
    std::int64_t latest() const;
};

// This computer's clock, and the Date that an https answer gave (empty: none).
JudgingClocks judgingClocks(const std::string& httpsDate);

// The memory of one channel (a developer package, often newer than the
// release, never makes a released run refuse the release), kept per signing
// key: a build that trusts an old key and a new one compares a package with
// all that either has signed and this user has verified, and a staging build
// whose key the release build does not trust never touches its memory.
class SignatureMemory {
public:
    using KeyId = std::array<unsigned char, 8>;

    // No folder: nothing is remembered (isKept() is false).
    SignatureMemory(std::string stateFolder, bool developerRun, const std::string& publicKeys);

    bool isKept() const { return !m_folder.empty() && !m_keys.empty(); }

    // The newest signing time verified with any of the trusted keys; 0 for
    // none. Read also from the files that earlier installers kept per set of
    // keys, where a key of the set is trusted now. A time further ahead
    // than a day after both clocks was kept under a wrong clock, and is
    // lowered to that; with one clock alone nothing is lowered, as that clock
    // may be the one that is wrong.
    std::int64_t newestSeen(const JudgingClocks& clocks) const;

    // Keeps signedAt, made with the key keyId, when it is newer than the time
    // kept for that key, and never further ahead than a day after the earlier
    // clock: a signature dated ahead never freezes later releases for longer.
    // False when it could not be kept.
    bool remember(const KeyId& keyId, std::int64_t signedAt, const JudgingClocks& clocks) const;

    // The file that keeps the time of a key: "newest-signature-CHANNEL-KEYID".
    std::string pathFor(const KeyId& keyId) const;

private:
    std::vector<std::string> readPaths() const;

    std::string m_folder;
    std::string m_channel;
    std::vector<std::string> m_keys;  // their ids as minisign shows them, sorted, once each
};

// The time kept in a memory file; none without this user's regular file with
// one link that holds a number alone.
std::optional<std::int64_t> keptSigningTime(const std::string& path);
