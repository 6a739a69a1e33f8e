// Checks a live update server as the installers in the field will see it:
// the device list, the index of published packages, the answer for one
// system and channel, the package and its signature, each fetched and judged
// by the installer's own code. One line per step on standard output; the
// first failure ends the check with status 1. With --staged, the package
// judged is one placed for publishing, not yet named by the answer; with
// --status, what is live is shown instead (see ReleaseStatus.h).
//
//   release_check --url https://updates.example.com --keys "RW... [RW...]"
//       --os linux --extension .deb [--devel] [--ca FILE] [--query-build B]
//       [--user-agent TEXT] [--device VID=..&PID=..]... [--field "RW..."]...
//       [--staged ADDRESS [--record FILE --version V]] [--json]
#include "DevicePresence.h"
#include "Findings.h"
#include "NewestSignature.h"
#include "PackageAddress.h"
#include "PackageSignature.h"
#include "ReleaseFetch.h"
#include "ReleaseStatus.h"
#include "SupportLog.h"
#include "TextLines.h"
#include "TextTrim.h"
#include "TransferResumption.h"
#include "UpdateQuery.h"

#include <sodium.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int FAILED = 1;
const int USAGE = 2;

// The BLAKE2b digest of a body as it comes, whatever its size.
class BodyDigest : public HttpReceiver {
public:
    BodyDigest() { crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES); }
    bool answerStarts(const AnswerHead& head) override {
        m_coding = head.contentCoding;
        return true;
    }
    // The coding the body came in, decoded: empty for none.
    const std::string& coding() const { return m_coding; }
    bool bodyArrives(const char* data, std::size_t size) override {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(data), size);
        return true;
    }
    std::string digest() {
        unsigned char out[crypto_generichash_BYTES];
        crypto_generichash_final(&m_state, out, sizeof out);
        return std::string(reinterpret_cast<const char*>(out), sizeof out);
    }

private:
    crypto_generichash_state m_state{};
    std::string m_coding;
};

// The digest of an open file's bytes, as BodyDigest takes a body's; empty
// when it cannot be read.
std::string fileDigest(int fd) {
    BodyDigest digest;
    std::vector<char> buffer(1 << 16);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) return std::string();
        if (got == 0) return digest.digest();
        digest.bodyArrives(buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
}

class NoProgress : public TransferProgress {
public:
    void sizeAnnounced(std::int32_t) override {}
    void passWritten(std::int32_t) override {}
    void reconnecting(std::chrono::milliseconds) override {}
};

// The fields of the trusted comment that installers judge, one by one, so
// that the failure names the field.
bool commentIsSound(const MinisignSignature& signature, const std::string& fileName, bool devel) {
    const std::string& comment = signature.trustedComment;
    const SignatureJudgement claims =
        trustedCommentClaims(comment, PackageClaims{fileName, 0, true});
    if (!claims) {
        say(false, "signature",
            "the trusted comment \"" + comment + "\" does not name the file \"" + fileName +
                "\" (file:" + fileName + "), which the package address ends with");
        return false;
    }
    if (claims.signedAt == 0) {
        say(false, "signature",
            "the trusted comment \"" + comment +
                "\" has no timestamp: installers built with OLDEST_PACKAGE_TIMESTAMP, and those "
                "that have verified any package before, refuse it");
        return false;
    }
    const bool releaseChannel =
        trustedCommentClaims(comment, PackageClaims{fileName, 0, false}).verified;
    if (!devel && !releaseChannel) {
        say(false, "signature",
            "the trusted comment \"" + comment +
                "\" marks another channel than the release: released installers refuse it");
        return false;
    }
    if (devel && releaseChannel) {
        say(false, "signature",
            "the trusted comment \"" + comment +
                "\" does not mark the developer channel (channel:devel): a released installer "
                "pointed at this package would open it");
        return false;
    }
    return true;
}

// The same, for a finding: "ID ID", or "(no key)".
std::string keyIds(const std::string& keyLines) {
    std::string shown;
    for (const std::string& id : keyIdsOf(keyLines)) shown += (shown.empty() ? "" : " ") + id;
    return shown.empty() ? "(no key)" : shown;
}

// Whether every kind of installer in the field verifies what it is given:
// during a change of keys, the builds that know only the old key too.
bool eachFieldVerifies(int fd, const std::string& signatureUrl, const std::string& signatureFile,
                       const PackageClaims& claims, const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        const std::string refusal =
            packageSignatureVerifies(fd, field, signatureFile, claims).refusal;
        if (!refusal.empty()) {
            std::string finding = signatureUrl;
            finding += ": installers that trust only the keys ";
            finding += keyIds(field);
            finding += " refuse it (";
            finding += refusal;
            finding +=
                "): give them a package signed with one of their keys (see \"A new "
                "signing key\")";
            say(false, "signature", finding);
            return false;
        }
    }
    return true;
}

// The clocks named for the vendor: this machine's, and the server's Date.
std::string clocksText(const JudgingClocks& clocks) {
    return "this machine's clock " + utcDate(clocks.local) +
           (clocks.server ? ", the server's Date " + utcDate(*clocks.server)
                          : std::string(", no Date from the server over https"));
}

// Whether the package is not older than the newest that the index names for
// its system and channel with one of the keys: an installer that verified
// that one refuses an older one, as it refuses an old release replayed.
bool notARollback(const std::string& signatureUrl, const MinisignSignature& signature,
                  const PackageClaims& claims, std::int64_t signedAt, const ServerIndex& index,
                  const ReleaseRequest& request, const JudgingClocks& clocks) {
    const PublishedRelease* newest = newestRelease(
        index.releases, request.os, channelName(request.devel), keyIdsOf(request.keys));
    if (newest == nullptr) return true;
    PackageClaims seen = claims;
    seen.newestSeen = newest->signedAt;
    if (trustedCommentClaims(signature.trustedComment, seen).kind !=
        SignatureRefusal::OlderThanVerified)
        return true;
    if (newest->signedAt > clocks.latest()) {
        // Signed by a clock ahead: installers keep it at most a day ahead of
        // theirs, so what helps is time, and an index that no longer names it.
        say(false, "signature",
            signatureUrl + " was signed " + utcDate(signedAt) + ", before " + newest->file + " (" +
                newest->version + "), which the server's index names as signed " +
                utcDate(newest->signedAt) + ", after the clocks (" + clocksText(clocks) +
                "): it was signed by a clock ahead; remove its line from the server's "
                "release-index and publish again: installers that verified it accept this "
                "one at the latest a day after they did (see \"A package dated in the "
                "future\" in docs/update-server.md)");
        return false;
    }
    say(false, "signature",
        signatureUrl + " was signed " + utcDate(signedAt) + ", before " + newest->file + " (" +
            newest->version + ", signed " + utcDate(newest->signedAt) +
            "), which the server's index names for " + request.os + " " + newest->channel +
            ": every installer that verified that one refuses this one; for a rollback, "
            "publish its bytes again as a new version (tools/release rollback); where a cache "
            "on the way serves an old answer (one that does not let itself be asked again), "
            "purge it");
    return false;
}

// Whether the signing time is behind both clocks by no more than a day:
// installers refuse a package signed later than that, and one signed ahead
// of the right time holds back what is signed after it until then.
bool signedInTime(const std::string& signatureUrl, std::int64_t signedAt,
                  const JudgingClocks& clocks) {
    if (!isSignedAhead(signedAt, clocks.earliest())) return true;
    say(false, "signature",
        signatureUrl + " was signed " + utcDate(signedAt) + ", more than a day after " +
            (isSignedAhead(signedAt, clocks.local) ? "this machine's clock"
                                                   : "the server's clock") +
            " (" + clocksText(clocks) +
            "): installers refuse it, or hold back the releases signed after it; set the "
            "signing machine's clock right (NTP), sign it again under a new --version, and "
            "remove its line from the server's release-index (see \"A package dated in the "
            "future\" in docs/update-server.md)");
    return false;
}

// The staged package's index entry, for publish to add once the answer names it.
bool writeRecord(const ReleaseRequest& request, const std::string& fileName, std::int64_t signedAt,
                 const MinisignSignature& signature) {
    const PublishedRelease release{request.os,      channelName(request.devel),
                                   request.version, fileName,
                                   signedAt,        keyIdText(signature.keyId)};
    std::ofstream record(request.record, std::ios::trunc);
    record << indexLine(release) << "\n";
    record.close();
    if (!record) say(false, "record", "could not write " + request.record);
    return static_cast<bool>(record);
}

int checkSignature(const WebAddress& address, int fd, const DownloadOptions& options,
                   const ReleaseRequest& request, const ServerIndex& index) {
    const std::string signatureUrl = signatureAddress(address).text();
    std::string bytes;
    std::string problem;
    JudgingClocks clocks;
    if (!fetchSignatureFile(address, options, &bytes, &problem, &clocks)) {
        say(false, "signature",
            "GET " + signatureUrl + ": no whole answer: " + withRemedy(problem));
        return FAILED;
    }
    MinisignSignature signature;
    if (!parseSignatureFile(bytes, &signature)) {
        say(false, "signature",
            signatureUrl + " is not a minisign signature of the prehashed kind (minisign -S)");
        return FAILED;
    }
    std::vector<MinisignPublicKey> keys;
    if (!parsePublicKeys(options.publicKey, &keys) || signingKey(keys, signature) == nullptr) {
        say(false, "signature",
            signatureUrl + " is made with key " + keyIdText(signature.keyId) +
                ", which is not one of the keys given (" + keyIds(options.publicKey) +
                "): the installers in the field refuse it; sign it with one of theirs, under a "
                "new --version");
        return FAILED;
    }
    const std::string fileName = packageFileName(address);
    if (!commentIsSound(signature, fileName, request.devel)) return FAILED;
    const PackageClaims claims{fileName, 0, request.devel};
    const SignatureJudgement verified =
        packageSignatureVerifies(fd, options.publicKey, bytes, claims);
    const std::int64_t signedAt = verified.signedAt;
    if (!verified) {
        say(false, "signature",
            "does not verify the package served: the package is not the one that was signed, "
            "or the signature is damaged");
        return FAILED;
    }
    if (!eachFieldVerifies(fd, signatureUrl, bytes, claims, request.fields) ||
        !signedInTime(signatureUrl, signedAt, clocks) ||
        !notARollback(signatureUrl, signature, claims, signedAt, index, request, clocks))
        return FAILED;
    say(true, "signature",
        signatureUrl + " verifies the package: key " + keyIdText(signature.keyId) +
            ", file:" + fileName + ", signed " + utcDate(signedAt));
    if (!request.record.empty() && !writeRecord(request, fileName, signedAt, signature))
        return FAILED;
    return 0;
}

// What makes the package's first answer one that a cut download resumes.
std::string resumptionRemedy(const AnswerHead& first) {
    if (first.status != 200) return "serve the package itself with a 200";
    if (first.contentLength <= 0) return "serve it with its length, Content-Length";
    if (!first.acceptRanges.empty() && first.acceptRanges.find("bytes") == std::string::npos)
        return "let the server answer byte ranges";
    if (startsWith(first.entityTag, "W/")) {
        return "the ETag " + first.entityTag +
               " is weak: Apache weakens the ETag of a file changed within the last second, so "
               "check again in a moment; one that stays weak comes from the server's "
               "configuration (a module that compresses or rewrites the file): serve the "
               "package as it is, with a strong ETag or Last-Modified";
    }
    return "serve it with a strong ETag or Last-Modified";
}

// Whether a cut download of the package can be resumed, as installers
// resume one: the 200 names a validator and a length, and a range request
// to where it came from (after redirects) is answered with the rest. A warning
// otherwise: every cut download then starts over.
void checkResumption(const WebAddress& address, const DownloadOptions& options) {
    FirstHead first;
    const FetchResult fetched = fetchFollowingRedirects(address, options, first);
    const std::string why = unresumableBecause(first.head());
    if (!why.empty()) {
        warn("ranges", fetched.answered.text() + ": " + why + ": every cut download starts over (" +
                           resumptionRemedy(first.head()) + ")");
        return;
    }
    HttpExchange exchange(fetched.answered, options.http);
    exchange.stopAtRedirects();
    exchange.askAsHttp11();
    const std::string validator = resumptionValidator(first.head());
    for (const std::string& line : resumptionHeaders(1, validator)) exchange.addHeader(line);
    FirstHead rest;
    exchange.run(rest);
    if (!continuesTransfer(rest.head(), first.head(), 1, first.head().contentLength)) {
        warn("ranges", fetched.answered.text() + ": a range request (Range: bytes=1-, If-Range: " +
                           validator + ") got HTTP " + std::to_string(rest.head().status) +
                           " without the rest of the file: every cut download starts over");
        return;
    }
    say(true, "ranges", fetched.answered.text() + ": cut downloads resume (" + validator + ")");
}

// Installers that ask this server over https fetch packages over https alone.
bool asksOverTls(const ReleaseRequest& request) {
    return startsWith(request.url, std::string(TLS_SCHEME) + "://");
}

// What the first source serves, which every mirror must serve byte for byte.
struct FirstSource {
    WebAddress address;
    std::string digest;  // the package's (see BodyDigest)
    std::int64_t bytes = 0;
    std::string signature;  // the signature file's bytes
};

// Whether a mirror serves the package and its signature byte for byte as the
// first source does: said either way.
bool mirrorIsSound(const std::string& mirrorText, const FirstSource& source,
                   const DownloadOptions& options, const ReleaseRequest& request) {
    const WebAddress& first = source.address;
    const bool tlsOnly = asksOverTls(request);
    const WebAddress mirror =
        acceptedMirror(mirrorText, first, request.packageExtension(), tlsOnly);
    if (!mirror.valid()) {
        say(false, "mirror",
            "\"" + mirrorText + "\" is not an address of " + packageFileName(first) +
                " that the installer takes (" + (tlsOnly ? "https" : "http or https") +
                ", the same file name); publish with --mirror https://host[:port]");
        return false;
    }
    BodyDigest served;
    const FetchResult fetched = fetchFollowingRedirects(mirror, options, served);
    if (!served.coding().empty()) {
        say(false, "mirror", mirror.text() + ": " + codedServingProblem(served.coding()));
        return false;
    }
    if (fetched.ending != HttpEnding::Complete || served.digest() != source.digest) {
        say(false, "mirror",
            mirror.text() + ": " +
                (fetched.ending == HttpEnding::Complete
                     ? std::string("serves other bytes than ") + first.text()
                     : "no whole package: " + withRemedy(fetched.problem.empty()
                                                             ? "other bytes or more of them"
                                                             : fetched.problem)) +
                "; sync the staged files to it (the package and its .minisig)");
        return false;
    }
    std::string theirs;
    std::string problem;
    if (!fetchSignatureFile(mirror, options, &theirs, &problem, nullptr) ||
        theirs != source.signature) {
        say(false, "mirror",
            signatureAddress(mirror).text() + ": " +
                (problem.empty() ? "another signature than " + signatureAddress(first).text()
                                 : withRemedy(problem)) +
                "; sync the staged files to it (the package and its .minisig)");
        return false;
    }
    say(true, "mirror",
        mirror.text() + ": the same " + std::to_string(source.bytes) + " bytes and signature");
    return true;
}

int checkPackage(const std::string& addressText, const std::vector<std::string>& mirrors,
                 const ReleaseRequest& request, const DownloadOptions& options,
                 const ServerIndex& index) {
    const bool tlsOnly = asksOverTls(request);
    const WebAddress address =
        acceptedPackageAddress(addressText, request.packageExtension(), tlsOnly);
    if (!address.valid()) {
        say(false, "address",
            "\"" + addressText + "\" is not a package address the installer takes: " +
                (tlsOnly ? "https (the installers that ask " + request.url +
                               " fetch nothing they open in clear)"
                         : std::string("http or https")) +
                ", written as the HTTP library writes it, no credentials, its path ending "
                "with " +
                request.packageExtension() + "; publish the package at an https address");
        return FAILED;
    }
    say(true, "address", address.text());
    char folder[] = "/tmp/release-check.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        say(false, "package", "no temporary folder to download into");
        return FAILED;
    }
    const std::string path = std::string(folder) + "/" + packageFileName(address);
    PackageFile file(path);
    NoProgress progress;
    const TransferResult transfer = transferPackage(address, file, options, progress);
    int status = FAILED;
    if (transfer.end == TransferResult::NoAnswer) {
        say(false, "package",
            "GET " + address.text() + ": no 200 answer" +
                (transfer.problem.empty() ? std::string() : ": " + withRemedy(transfer.problem)));
    } else if (transfer.end == TransferResult::SaveFailed) {
        say(false, "package", "could not be saved in " + std::string(folder));
    } else if (!transfer.coding.empty()) {
        say(false, "package", address.text() + ": " + codedServingProblem(transfer.coding));
    } else if (!isWholePackage(file, transfer)) {
        say(false, "package",
            "not whole: " + std::to_string(file.size()) + " bytes of " +
                std::to_string(transfer.announcedBytes) +
                " announced (a Content-Length is needed)");
    } else {
        say(true, "package", std::to_string(file.size()) + " bytes");
        checkResumption(address, options);
        status = checkSignature(address, file.descriptor(), options, request, index);
        if (status == 0 && !mirrors.empty()) {
            FirstSource source{address, fileDigest(file.descriptor()), file.size(), {}};
            std::string problem;
            if (!fetchSignatureFile(address, options, &source.signature, &problem, nullptr)) {
                say(false, "signature",
                    signatureAddress(address).text() + ": " + withRemedy(problem));
                status = FAILED;
            }
            for (const std::string& mirror : mirrors)
                if (status == 0 && !mirrorIsSound(mirror, source, options, request))
                    status = FAILED;
        }
    }
    file.remove();
    ::rmdir(folder);
    return status;
}

// A text that installers must see fresh, each time: false, said, when a
// cache may keep it.
bool servedFresh(const std::string& step, const WebAddress& address,
                 const std::string& cacheControl) {
    if (!mayBeCached(cacheControl)) return true;
    say(false, step,
        address.text() + ": a cache on the way may keep it (Cache-Control: " +
            (cacheControl.empty() ? std::string("none") : cacheControl) +
            "), and installers behind it get an old one; serve it with Cache-Control: "
            "no-cache");
    return false;
}

// Whether the device list holds "VID=..&PID=.." entries alone, separated by
// "#", among them every device the vendor names: any other list makes every
// installer ask for a device that is plugged in.
bool listIsSound(const WebAddress& address, const HttpText& list,
                 const std::vector<std::string>& devices) {
    if (!list.answered) {
        say(false, "list", "GET " + withRemedy(list.problem));  // the problem names the address
        return false;
    }
    if (!servedFresh("list", address, list.cacheControl)) return false;
    std::vector<std::string> entries;
    for (const std::string& token : supportedDeviceTokens(list.body)) {
        entries.push_back(token);
        if (!isInventoryEntry(token)) {
            say(false, "list",
                address.text() + ": the entry \"" + entries.back() +
                    "\" is not VID=...&PID=... (decimal ids, entries separated by #): installers "
                    "would ask for a device that is plugged in");
            return false;
        }
    }
    if (entries.empty()) {
        say(false, "list", address.text() + ": names no device");
        return false;
    }
    for (const std::string& device : devices) {
        if (std::find(entries.begin(), entries.end(), device) == entries.end()) {
            say(false, "list",
                address.text() + ": does not name " + device +
                    ", given with --device: installers with it plugged in would ask for it");
            return false;
        }
    }
    say(true, "list", address.text() + ": " + std::to_string(entries.size()) + " device(s)");
    return true;
}

// The index of what was published, from which a rollback is told; a server
// without one (a 404) has nothing to compare with.
bool indexIsSound(const UpdateServer& server, const ServerIndex& index) {
    const WebAddress address = server.address(RELEASE_INDEX_PATH);
    if (!index.fetched) {
        if (!index.problem.empty()) {
            say(false, "index", "GET " + withRemedy(index.problem));
            return false;
        }
        say(true, "index",
            address.text() +
                ": none (HTTP 404): nothing to tell a rollback by; tools/release "
                "publish keeps it");
        return true;
    }
    if (!servedFresh("index", address, index.cacheControl)) return false;
    if (index.unreadLines > 0) {
        warn("index", address.text() + ": " + std::to_string(index.unreadLines) +
                          " line(s) that are not entries, passed over");
    }
    say(true, "index",
        address.text() + ": " + std::to_string(index.releases.size()) + " package(s) published");
    return true;
}

// Where the answer names an older package than the newest that the index
// names for its system and channel: asked again with "Cache-Control:
// no-cache", which a cache on the way passes to the server, an answer that
// names another package shows that the first came from a cache that keeps
// old answers; the finding then, else empty (a rollback, judged with the
// signature, or a cache that does not let itself be asked again).
std::string staleAnswerFinding(const WebAddress& answerAddress, const std::string& named,
                               const ReleaseRequest& request, const HttpSetup& setup,
                               const ServerIndex& index) {
    const std::string channel = channelName(request.devel);
    const PublishedRelease* newest =
        newestRelease(index.releases, request.os, channel, keyIdsOf(request.keys));
    const std::string file = WebAddress::parse(named).fileName();
    const auto answered = std::find_if(
        index.releases.begin(), index.releases.end(), [&](const PublishedRelease& release) {
            return release.os == request.os && release.channel == channel && release.file == file;
        });
    if (newest == nullptr || answered == index.releases.end() ||
        answered->signedAt >= newest->signedAt)
        return std::string();
    const HttpText fresh =
        fetchText(answerAddress, setup, {"Cache-Control: no-cache", "Pragma: no-cache"});
    const std::optional<std::string> freshNamed =
        fresh.answered ? findDownloadAddress(fresh.body, request.packageExtension()) : std::nullopt;
    if (!freshNamed || WebAddress::parse(*freshNamed).fileName() == file) return std::string();
    return answerAddress.text() + " names " + file + " (" + answered->version +
           "), but asked again with Cache-Control: no-cache it names " +
           WebAddress::parse(*freshNamed).fileName() +
           ": a cache on the way serves an answer from before " + newest->version +
           " was published, and installers behind it refuse it once they verified the newer "
           "one; purge that cache (the CDN's or the proxy's copy of the answer) and make it "
           "keep the answer's Cache-Control: no-cache (no rollback is needed)";
}

// The package that the answer names, or with --staged the staged one, whose
// answer need not exist yet; false, said, when there is none to check.
bool packageToCheck(const UpdateServer& server, const ReleaseRequest& request,
                    const HttpSetup& setup, const ServerIndex& index, std::string* packageAddress,
                    std::vector<std::string>* mirrors) {
    *mirrors = request.stagedMirrors;
    const FetchedAnswer answer = fetchAnswer(server, request, setup);
    if (!answer.text.answered) {
        if (!request.staged.empty() && answer.text.refusedStatus == 404) {
            say(true, "answer", answer.address.text() + ": none yet (HTTP 404)");
            *packageAddress = request.staged;
            return true;
        }
        say(false, "answer", answer.problem);
        return false;
    }
    if (!servedFresh("answer", answer.address, answer.text.cacheControl)) return false;
    const std::string said = trimmedBlanks(answer.text.body);
    if (!request.staged.empty()) {
        say(true, "answer",
            answer.address.text() + ": " + said + " (until the staged package passes)");
        *packageAddress = request.staged;
        return true;
    }
    if (!answer.packageAddress) {
        say(false, "answer", answer.problem);
        return false;
    }
    const std::string stale =
        staleAnswerFinding(answer.address, *answer.packageAddress, request, setup, index);
    if (!stale.empty()) {
        say(false, "answer", stale);
        return false;
    }
    say(true, "answer", answer.address.text() + ": " + said);
    *packageAddress = *answer.packageAddress;
    *mirrors = answer.mirrors;
    return true;
}

int check(const ReleaseRequest& request) {
    UpdateServer server;
    if (!serverOf(request.url, &server.scheme, &server.hostAndPort)) {
        say(false, "server", "\"" + request.url + "\" is not http(s)://host[:port]");
        return USAGE;
    }
    const DownloadOptions options = releaseDownloadOptions(request);
    std::vector<MinisignPublicKey> keys;
    if (!parsePublicKeys(request.keys, &keys)) {
        say(false, "keys", "not minisign public key lines (the second line of a .pub file)");
        return USAGE;
    }
    const WebAddress listAddress = server.address(MOUSE_LIST_PATH);
    if (!listIsSound(listAddress, fetchText(listAddress, options.http), request.devices))
        return FAILED;
    const ServerIndex index = fetchServerIndex(server, options.http);
    std::string packageAddress;
    std::vector<std::string> mirrors;
    if (!indexIsSound(server, index) ||
        !packageToCheck(server, request, options.http, index, &packageAddress, &mirrors))
        return FAILED;
    return checkPackage(packageAddress, mirrors, request, options, index);
}

}  // namespace

int main(int argc, char** argv) {
    // tools/release names staged packages as installers of the system take them.
    if (argc == 3 && std::string(argv[1]) == "--extension-for") {
        (void)std::printf("%s\n", defaultExtension(argv[2]).c_str());
        return 0;
    }
    ReleaseRequest request;
    if (!readReleaseRequest(argc, argv, &request)) {
        (void)std::fprintf(stderr,
                           "usage: %s --url URL --keys \"KEY...\" --os SYSTEM --extension .EXT "
                           "[--devel] [--ca FILE] [--query-build B] [--user-agent TEXT] "
                           "[--device VID=..&PID=..]... [--field \"KEY...\"]... "
                           "[--staged ADDRESS [--record FILE --version V]] [--json]\n"
                           "       %s --extension-for SYSTEM\n"
                           "       %s --status --url URL [--keys \"KEY...\"] [--os SYSTEM]... "
                           "[--ca FILE] [--query-build B] [--user-agent TEXT]\n",
                           argv[0], argv[0], argv[0]);
        return USAGE;
    }
    if (request.json) keepFindingsForJson();
    initialiseHttp();
    const int status = request.status ? showStatus(request) : check(request);
    if (findingsKeptForJson()) printFindingsJson(status == 0);
    return status;
}
