/*
 * Judges whether a package file, open at a descriptor, was signed in the minisign format by one of
 * the build's keys. The key text and the signature file are decoded first, and the signature's key
 * id picks the key. The file's BLAKE2b-512 hash is then checked against the signature, and a
 * second signature vouches for the trusted comment. Only after that are the comment's file name,
 * signing time and channel held against the caller's claims, so the order of these steps matters.
 * Each refusal carries a reason as text, and some a kind that callers can tell apart.
 */
#include "PackageSignature.h"

#include "DecimalNumber.h"
#include "TextLines.h"

#include <sodium.h>

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

const char* const SIGNATURE_SUFFIX = ".minisig";
const char* const RELEASE_CHANNEL = "release";

namespace {

const char* const UNTRUSTED_COMMENT_PREFIX = "untrusted comment: ";
const char* const TRUSTED_COMMENT_PREFIX = "trusted comment: ";
// Keys carry "Ed" even when the signatures made with them carry "ED"; the two differ only in case,
// so the comparisons must stay case-sensitive.
const char KEY_ALGORITHM[] = "Ed";
const char PREHASHED_ALGORITHM[] = "ED";
const std::size_t ALGORITHM_BYTES = 2;
const std::size_t SIGNATURE_LINES = 4;
const char* const FILE_FIELD = "file:";
const char* const TIMESTAMP_FIELD = "timestamp:";
const char* const CHANNEL_FIELD = "channel:";
const char KEY_SEPARATOR = ' ';
// Read from the package per pass while hashing: memory stays flat.
const std::size_t HASH_READ_BYTES = std::size_t{256} * 1024;

// Decodes a whole line of padded base64 into exactly sizeof(out) bytes.
template <std::size_t N>
bool decodeExactly(const std::string& line, std::array<unsigned char, N>* out) {
    std::array<unsigned char, N + 1> bytes{};  // one more: a longer value shows
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at the first character that is not base64 and still
    // reports success. Comparing end with the line's end is what refuses trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size() || length != N)
        return false;
    std::copy(bytes.begin(), bytes.begin() + N, out->begin());
    return true;
}

// A refusal of that kind, for that reason.
SignatureJudgement refused(const std::string& why,
                           SignatureRefusal kind = SignatureRefusal::Other) {
    SignatureJudgement check;
    check.refusal = why;
    check.kind = kind;
    return check;
}

// Why a signing time is too early, naming the bound that it fails.
SignatureJudgement signedTooEarly(std::int64_t signedAt, const PackageClaims& claims) {
    const std::string when = "it was signed at " + std::to_string(signedAt) + ", before ";
    // The larger bound is the one named. With an oldest accepted time of 1000 and a newest seen of
    // 1500, a package signed at 1200 is OlderThanVerified; when both bounds are equal, the build's
    // own is named.
    if (claims.newestSeen > claims.oldestTimestamp) {
        return refused(when + "the newest package verified before (signed at " +
                           std::to_string(claims.newestSeen) + "): an older package",
                       SignatureRefusal::OlderThanVerified);
    }
    return refused(when + "the oldest signing time this build accepts, " +
                       std::to_string(claims.oldestTimestamp),
                   SignatureRefusal::BeforeOldestAccepted);
}

// The fields of a trusted comment: split at tabs, or at spaces when it has no tab.
std::vector<std::string> commentFields(const std::string& comment) {
    // Splitting at tabs alone, where there is one, keeps a file name with spaces in one field.
    return piecesOf(comment, comment.find('\t') != std::string::npos ? '\t' : ' ');
}

// The BLAKE2b-512 hash of the file at fd, read from offset 0 to its end.
bool hashFile(int fd, std::array<unsigned char, crypto_generichash_BYTES_MAX>* hash) {
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, nullptr, 0, hash->size()) != 0) return false;
    std::vector<unsigned char> buffer(HASH_READ_BYTES);
    off_t offset = 0;
    for (;;) {
        // pread takes its own offset, so the hash covers the file from its first byte wherever the
        // descriptor stands, and leaves that position unmoved.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(got));
        offset += got;
    }
    return crypto_generichash_final(&state, hash->data(), hash->size()) == 0;
}

}  // namespace

// The decoded line is 42 bytes: 2 of algorithm, 8 of key id, 32 of key. The key is written to only
// once the length and algorithm have passed.
bool parsePublicKey(const std::string& line, MinisignPublicKey* key) {
    std::array<unsigned char, ALGORITHM_BYTES + 8 + 32> bytes{};
    if (!decodeExactly(line, &bytes) ||
        std::string(bytes.begin(), bytes.begin() + ALGORITHM_BYTES) != KEY_ALGORITHM)
        return false;
    auto next = bytes.begin() + ALGORITHM_BYTES;
    std::copy(next, next + key->keyId.size(), key->keyId.begin());
    next += key->keyId.size();
    std::copy(next, next + key->key.size(), key->key.begin());
    return true;
}

// Expects four lines: an untrusted comment, of which only the prefix is checked, the signature,
// the trusted comment and the global signature. The global signature is decoded straight into the
// result, so after a false return the result may be partly filled and must not be used.
bool parseSignatureFile(const std::string& text, MinisignSignature* signature) {
    const std::vector<std::string> lines = linesOf(text, SIGNATURE_LINES);
    std::array<unsigned char, ALGORITHM_BYTES + 8 + 64> bytes{};
    if (lines.size() < SIGNATURE_LINES || !startsWith(lines[0], UNTRUSTED_COMMENT_PREFIX) ||
        !decodeExactly(lines[1], &bytes) || !startsWith(lines[2], TRUSTED_COMMENT_PREFIX) ||
        !decodeExactly(lines[3], &signature->globalSignature))
        return false;
    if (std::string(bytes.begin(), bytes.begin() + ALGORITHM_BYTES) != PREHASHED_ALGORITHM)
        return false;  // the legacy form needs the whole package in memory
    auto next = bytes.begin() + ALGORITHM_BYTES;
    std::copy(next, next + signature->keyId.size(), signature->keyId.begin());
    next += signature->keyId.size();
    std::copy(next, next + signature->signature.size(), signature->signature.begin());
    signature->trustedComment =
        lines[2].substr(std::char_traits<char>::length(TRUSTED_COMMENT_PREFIX));
    return true;
}

// All or nothing: one malformed key empties the list and fails the whole, and so does a text
// without keys. Doubled separators give empty pieces, which are skipped.
bool parsePublicKeys(const std::string& lines, std::vector<MinisignPublicKey>* keys) {
    keys->clear();
    for (const std::string& line : piecesOf(lines, KEY_SEPARATOR)) {
        MinisignPublicKey key;
        if (line.empty()) continue;
        if (!parsePublicKey(line, &key)) {
            keys->clear();
            return false;
        }
        keys->push_back(key);
    }
    return !keys->empty();
}

std::vector<std::string> keyIdsOf(const std::string& keyLines) {
    std::vector<MinisignPublicKey> keys;
    std::vector<std::string> ids;
    if (parsePublicKeys(keyLines, &keys))
        for (const MinisignPublicKey& key : keys) ids.push_back(keyIdText(key.keyId));
    return ids;
}

// Believes what the comment says, so the caller must have checked the global signature first.
// Fields with other prefixes are ignored.
SignatureJudgement trustedCommentClaims(const std::string& comment, const PackageClaims& claims) {
    const std::int64_t bound = std::max(claims.oldestTimestamp, claims.newestSeen);
    bool named = false;
    SignatureJudgement check;
    for (const std::string& field : commentFields(comment)) {
        // Without a colon, find gives npos and adding 1 wraps to 0, so the value is the whole
        // field; the branches below use it only for fields whose prefix has a colon.
        const std::string value = field.substr(field.find(':') + 1);
        if (startsWith(field, FILE_FIELD)) {
            if (value != claims.fileName) {
                return refused("its trusted comment names the file \"" + value + "\", not \"" +
                               claims.fileName + "\"");
            }
            named = true;
        } else if (startsWith(field, TIMESTAMP_FIELD)) {
            const std::optional<std::int64_t> seconds = parseDigits(value);
            // With a bound of 0 there is no lower limit, and a timestamp that is no number is
            // passed over instead of refused.
            if (bound > 0 && (!seconds || *seconds < bound)) {
                return seconds ? signedTooEarly(*seconds, claims)
                               : refused("its trusted comment's timestamp is no number");
            }
            if (seconds && claims.latestClock > 0 && isSignedAhead(*seconds, claims.latestClock)) {
                return refused("it was signed at " + std::to_string(*seconds) +
                                   ", more than a day after the clocks (" +
                                   std::to_string(claims.latestClock) + ")",
                               SignatureRefusal::SignedAhead);
            }
            if (seconds) {
                // Of several timestamps the earliest counts: 1700 and then 1600 give 1600. Zero
                // stands for none seen yet.
                check.signedAt =
                    check.signedAt == 0 ? *seconds : std::min(check.signedAt, *seconds);
            }
        } else if (startsWith(field, CHANNEL_FIELD) && !claims.developerChannel &&
                   value != RELEASE_CHANNEL) {
            return refused("it is signed for the channel \"" + value +
                           "\", which only a run with -d takes");
        }
    }
    if (!named) {
        // Under a positive bound every timestamp accepted above is at least that bound, so a zero
        // here means that the comment had none.
        check.refusal = "its trusted comment names no file (file:" + claims.fileName + ")";
    } else if (bound > 0 && check.signedAt == 0) {
        check.refusal =
            "its trusted comment has no timestamp, and this build refuses packages signed before " +
            std::to_string(bound);
    }
    check.verified = check.refusal.empty();
    return check;
}

std::string keyIdText(const std::array<unsigned char, 8>& keyId) {
    std::string text;
    char digits[3];
    // The bytes are printed last to first, as a little-endian number is written: 01 02 03 04 05 06
    // 07 08 gives "0807060504030201".
    for (auto byte = keyId.rbegin(); byte != keyId.rend(); ++byte) {
        (void)std::snprintf(digits, sizeof digits, "%02X", *byte);
        text += digits;
    }
    return text;
}

// The id only selects a key and proves nothing; the signature checks do that. The result points
// into keys, so it holds only while that vector lives unchanged.
const MinisignPublicKey* signingKey(const std::vector<MinisignPublicKey>& keys,
                                    const MinisignSignature& signature) {
    const auto signer = std::find_if(keys.begin(), keys.end(), [&signature](const auto& key) {
        return key.keyId == signature.keyId;
    });
    return signer == keys.end() ? nullptr : &*signer;
}

SignatureJudgement packageSignatureVerifies(int fd, const std::string& publicKeyLines,
                                            const std::string& signatureFile,
                                            const PackageClaims& claims) {
    std::vector<MinisignPublicKey> keys;
    MinisignSignature signature;
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0 || !parsePublicKeys(publicKeyLines, &keys))
        return refused("the build's public keys cannot be used");
    if (signatureFile.size() > MOST_SIGNATURE_BYTES ||
        !parseSignatureFile(signatureFile, &signature)) {
        return refused("the signature file is malformed, longer than " +
                       std::to_string(MOST_SIGNATURE_BYTES) + " bytes or of the legacy kind");
    }
    const MinisignPublicKey* signer = signingKey(keys, signature);
    // Looked up before hashing, so a package signed with an unknown key is refused without being
    // read.
    if (signer == nullptr) {
        return refused("it was made with the key " + keyIdText(signature.keyId) +
                           ", which this build does not trust",
                       SignatureRefusal::UntrustedKey);
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (!hashFile(fd, &hash) || crypto_sign_verify_detached(signature.signature.data(), hash.data(),
                                                            hash.size(), signer->key.data()) != 0)
        return refused("it does not sign this file: the package is not the one signed");
    // The global signature covers the signature and the trusted comment.
    std::vector<unsigned char> covered(signature.signature.begin(), signature.signature.end());
    covered.insert(covered.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    // Without this check, a genuine signature could be paired with a comment that gives another
    // name, time or channel.
    if (crypto_sign_verify_detached(signature.globalSignature.data(), covered.data(),
                                    covered.size(), signer->key.data()) != 0)
        return refused("its trusted comment is not the one signed");
    SignatureJudgement judged = trustedCommentClaims(signature.trustedComment, claims);
    // Set on refusals by the claims too, since the key has proved itself by now; the earlier
    // returns leave it unset.
    judged.keyId = signature.keyId;
    return judged;
}
