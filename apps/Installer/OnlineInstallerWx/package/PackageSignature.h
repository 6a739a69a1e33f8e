#pragma once

// Detached minisign signatures of the package: the ".minisig" file that
// "minisign -Sm" writes beside it, checked against the public key the
// installer is built with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How far ahead of the clocks a signing time may be: a signing machine's clock
// a little fast still opens, and a time is never remembered further ahead.
const std::int64_t MOST_SECONDS_AHEAD = std::int64_t{24} * 60 * 60;

// Whether a signing time lies further ahead of a clock than MOST_SECONDS_AHEAD:
// the one rule for installers (against the later of their clocks) and the
// release check (against the earlier).
inline bool isSignedAhead(std::int64_t signedAt, std::int64_t clock) {
    return signedAt > clock + MOST_SECONDS_AHEAD;
}

// The longest signature file the installer reads; a longer one never verifies.
const std::size_t MOST_SIGNATURE_BYTES = std::size_t{16} * 1024;

// What the signature file is appended to the package address to find it.
extern const char* const SIGNATURE_SUFFIX;

// The second line of a "minisign.pub" file: an Ed25519 public key and its id.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};
};

// A signature file of the prehashed kind ("ED"): the signature over the
// BLAKE2b-512 hash of the file, and the global signature over that signature
// followed by the trusted comment.
struct MinisignSignature {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 64> signature{};
    std::string trustedComment;
    std::array<unsigned char, 64> globalSignature{};
};

// A key id as minisign shows it: 16 hexadecimal digits, the last byte first.
std::string keyIdText(const std::array<unsigned char, 8>& keyId);

// Reads a public key line ("RW..."); false when it is not the base64 of an
// Ed25519 key as minisign writes it.
bool parsePublicKey(const std::string& line, MinisignPublicKey* key);

// Reads the keys a build trusts: one or more key lines separated by spaces
// (the current key and the next, while the vendor changes keys). False when
// there is none, or any of them is not a key line: then no key is trusted.
bool parsePublicKeys(const std::string& lines, std::vector<MinisignPublicKey>* keys);

// The ids of the keys of key lines (see parsePublicKeys) as minisign shows
// them, in their order; none when the lines are not keys.
std::vector<std::string> keyIdsOf(const std::string& keyLines);

// Reads a signature file: an untrusted comment line, the signature line, a
// trusted comment line and the global signature line; lines may end in
// "\r\n", and lines after the fourth are ignored. False for anything else,
// and for the legacy algorithm ("Ed"), which signs the whole file unhashed.
bool parseSignatureFile(const std::string& text, MinisignSignature* signature);

// The key that made the signature, by its id, among the keys; null when none
// did: only that key can verify it.
const MinisignPublicKey* signingKey(const std::vector<MinisignPublicKey>& keys,
                                    const MinisignSignature& signature);

// What the signature's trusted comment must say of the package: the name it
// was signed under, a signing time no older than the build accepts nor than
// the newest verified before, and no further ahead than a day after the
// clocks, and a channel the run takes.
struct PackageClaims {
    std::string fileName;              // the "file:" field, exactly
    std::int64_t oldestTimestamp = 0;  // the build's least "timestamp:" field; 0: no bound
    bool developerChannel = false;     // the run takes the developer channel's packages too
    // The signing time of the newest package verified before; none is older
    // than it either (0: none seen).
    std::int64_t newestSeen = 0;
    // The later of the clocks that judge it (see JudgingClocks); a signing
    // time more than a day after it is refused. 0: not judged.
    std::int64_t latestClock = 0;
};

// The channel of the packages every run takes; a "channel:" field naming any
// other (the developer channel, "devel") is taken only by a developer run.
extern const char* const RELEASE_CHANNEL;

// What kind of refusal, so that the user is told what helps.
enum class SignatureRefusal {
    Other,                 // a fault of this package, signature or network
    UntrustedKey,          // made with a key this build does not trust: a newer installer is needed
    BeforeOldestAccepted,  // signed before what this build accepts: a newer installer is needed
    // older than a package this user has verified: an old release replayed,
    // or a server not yet up to date
    OlderThanVerified,
    SignedAhead,  // dated more than a day after the clocks: a clock here or at the vendor is wrong
};

// How a signature, or its trusted comment, was judged.
struct SignatureJudgement {
    bool verified = false;
    // The least "timestamp:" that reads as a number, 0 for none; also when
    // the comment's fields were read whole but fail the claims.
    std::int64_t signedAt = 0;
    std::string refusal;  // not verified: why, in English
    SignatureRefusal kind = SignatureRefusal::Other;
    std::array<unsigned char, 8> keyId{};  // the key that made it, once it is known

    explicit operator bool() const { return verified; }
};

// Whether a trusted comment makes the claims: fields "name:value" separated by
// tabs, or by spaces in a comment without a tab, as minisign writes them
// ("timestamp:1797246261\tfile:online.dmg\thashed"). Every "file:" field names
// the file, and there is one; with a bound, every "timestamp:" field is a
// number of seconds not below it, and there is one; outside the developer
// channel, every "channel:" field names the release channel.
SignatureJudgement trustedCommentClaims(const std::string& comment, const PackageClaims& claims);

// Whether the file open at fd (read from its start, whatever its offset) is
// what the signature file signs with one of the keys (see parsePublicKeys):
// the algorithm, the key id, the signature over the file's hash and the
// global signature all check out, and the trusted comment that the global
// signature covers makes the claims.
SignatureJudgement packageSignatureVerifies(int fd, const std::string& publicKeyLines,
                                            const std::string& signatureFile,
                                            const PackageClaims& claims);
