/*
 * Reports what an update server offers, by following the path an installer would take. The
 * server's index gives the pairs of system and channel; for each pair the answer is fetched, then
 * the package host and the signature file are asked about the address it names, and again for each
 * mirror. Every step prints its findings with say and returns whether it succeeded, and these
 * results are joined into the exit status: 0 when all can be had, 1 when something cannot, 2 when
 * the server address itself is unusable.
 */
#include "ReleaseStatus.h"

#include "Findings.h"
#include "PackageAddress.h"
#include "PackageSignature.h"
#include "ReleaseFetch.h"
#include "UpdateQuery.h"

#include <set>
#include <sstream>
#include <utility>

namespace {

// The "version=" of an answer, empty without one.
std::string answerVersion(const std::string& answer) {
    std::istringstream words(answer);
    std::string word;
    // Words are split at white space and the first match wins. Only a word that begins with the
    // name counts: "version=1.2.0" gives "1.2.0", while "xversion=1" is passed over.
    while (words >> word)
        if (word.rfind("version=", 0) == 0) return word.substr(8);
    return std::string();
}

// Where the package address leads and what the host there says of it.
bool showPackageHost(const std::string& step, const WebAddress& address,
                     const DownloadOptions& options) {
    FirstHead first;
    const FetchResult fetched = fetchFollowingRedirects(address, options, first);
    const AnswerHead& head = first.head();
    // The status of the head decides alone; a problem from the fetch only adds its reason to the
    // message.
    if (head.status != 200) {
        say(false, step,
            "GET " + address.text() + ": no 200 answer" +
                (fetched.problem.empty() ? std::string() : ": " + withRemedy(fetched.problem)));
        return false;
    }
    // The entity tag is preferred, and the date is shown only when there is no tag.
    const std::string validator = !head.entityTag.empty() ? "ETag " + head.entityTag
                                  : !head.lastModified.empty()
                                      ? "Last-Modified " + head.lastModified
                                      : "no validator";
    // The arrow appears only when the answer came from another address than the one asked.
    const std::string where = fetched.answered.text() == address.text()
                                  ? address.text()
                                  : address.text() + " -> " + fetched.answered.text();
    // A negative length stands for a head that gave none, so an empty package still shows as "0
    // bytes".
    say(true, step,
        where + ": " +
            (head.contentLength < 0 ? std::string("no length")
                                    : std::to_string(head.contentLength) + " bytes") +
            ", " + validator);
    return true;
}

// The signature's key and signing time, without the package (status fetches no package).
bool showSignature(const std::string& step, const WebAddress& address,
                   const DownloadOptions& options) {
    std::string bytes;
    std::string problem;
    MinisignSignature signature;
    if (!fetchSignatureFile(address, options, &bytes, &problem)) {
        say(false, step, "GET " + signatureAddress(address).text() + ": " + withRemedy(problem));
        return false;
    }
    if (!parseSignatureFile(bytes, &signature)) {
        say(false, step, signatureAddress(address).text() + ": not a minisign signature");
        return false;
    }
    // Only the signing time is wanted from the comment's claims; 0 is shown below as no time
    // given.
    const std::int64_t signedAt =
        trustedCommentClaims(signature.trustedComment,
                             PackageClaims{packageFileName(address), 0, true})
            .signedAt;
    // Stays empty when no keys were given or they cannot be parsed, so that the line then makes no
    // statement about the key. A key that is not among those given is named as such but does not
    // fail the step.
    std::string trust;
    std::vector<MinisignPublicKey> keys;
    if (!options.publicKey.empty() && parsePublicKeys(options.publicKey, &keys)) {
        trust = signingKey(keys, signature) != nullptr ? " (one of the keys given)"
                                                       : " (NOT one of the keys given)";
    }
    say(true, step,
        "signed " + (signedAt == 0 ? std::string("at no time given") : utcDate(signedAt)) +
            " with key " + keyIdText(signature.keyId) + trust);
    return true;
}

// Where the newest version went out signed with more than one key (a change
// of keys), each kind of build has an answer of its own: this view is one
// build's, and the others are named.
void sayRotation(const std::string& step, const PublishedRelease& newest, const ServerIndex& index,
                 const std::string& queryBuild) {
    // A set, so that several entries with the same key count once. Only the newest version is
    // looked at: 1.2.0 under two keys is a change of keys, but 1.1.0 under one and 1.2.0 under
    // another is not.
    std::set<std::string> keys;
    for (const PublishedRelease& release : index.releases)
        if (release.os == newest.os && release.channel == newest.channel &&
            release.version == newest.version)
            keys.insert(release.keyId);
    if (keys.size() < 2) return;
    std::string named;
    for (const std::string& key : keys) named += (named.empty() ? "" : ", ") + key;
    say(true, step,
        "a change of keys is under way: " + newest.version + " is published signed with " + named +
            "; this is the view of builds b=" + queryBuild +
            "; give --query-build for each kind of build (those of --old-builds, and the "
            "new ones) to see its view");
}

// One system and channel: what its answer names, and whether it can be had.
bool showLive(const UpdateServer& server, ReleaseRequest asked, const std::string& os,
              const std::string& channel, const ServerIndex& index) {
    // Must come before os is overwritten. With --os linux and an extension given, the mac view
    // clears it and falls back to .dmg. The request is a copy, so the next place starts again from
    // what was given.
    if (os != asked.os) asked.extension.clear();  // an --extension given is the system's given
    asked.os = os;
    asked.devel = channel == channelName(true);
    const std::string step = os + (asked.devel ? "-devel" : "");
    // Built after the system and channel are set, because the options take their channel from the
    // request.
    const DownloadOptions options = releaseDownloadOptions(asked);
    const FetchedAnswer answer = fetchAnswer(server, asked, options.http);
    if (!answer.packageAddress) {
        say(false, step, answer.problem);
        return false;
    }
    const std::optional<std::string>& named = answer.packageAddress;
    const std::string version = answerVersion(answer.text.body);
    say(true, step, "version " + (version.empty() ? std::string("(none given)") : version));
    const WebAddress address = WebAddress::parse(*named);
    // The signature is asked for only once the host has answered for the package.
    bool live = address.valid() && showPackageHost(step, address, options) &&
                showSignature(step, address, options);
    if (!address.valid()) say(false, step, "\"" + *named + "\" is not an address");
    // Each mirror as the first source: a missing one strands the installers
    // that the first one fails.
    for (const std::string& mirrorText : answer.mirrors) {
        const WebAddress mirror = WebAddress::parse(mirrorText);
        const bool shown = mirror.valid() && showPackageHost(step + " mirror", mirror, options) &&
                           showSignature(step + " mirror", mirror, options);
        if (!mirror.valid())
            say(false, step + " mirror", "\"" + mirrorText + "\" is not an address");
        // The mirror has been tried before this line, so one failure does not keep the remaining
        // mirrors from being reported.
        live = live && shown;
    }
    // The empty list admits entries made with any key. There may be no entry at all, as for a
    // system that was asked for but never published; the index line is extra information and does
    // not change the result.
    const PublishedRelease* newest = newestRelease(index.releases, os, channel, {});
    if (newest != nullptr) {
        say(true, step,
            "newest published: " + newest->version + " (" + newest->file + "), signed " +
                utcDate(newest->signedAt) + " with key " + newest->keyId);
        sayRotation(step, *newest, index, asked.queryBuild);
    }
    return live;
}

}  // namespace

int showStatus(const ReleaseRequest& request) {
    UpdateServer server;
    if (!serverOf(request.url, &server.scheme, &server.hostAndPort)) {
        say(false, "server", "\"" + request.url + "\" is not http(s)://host[:port]");
        return 2;
    }
    // An index that cannot be fetched ends the run even when --os names a system.
    const ServerIndex index = fetchServerIndex(server, releaseDownloadOptions(request).http);
    if (!index.problem.empty()) {
        say(false, "index", "GET " + withRemedy(index.problem));
        return 1;
    }
    // The set visits each pair once, ordered by system and then channel, however many releases the
    // index holds for it.
    std::set<std::pair<std::string, std::string>> places;
    for (const PublishedRelease& release : index.releases)
        places.emplace(release.os, release.channel);
    // The pair asked for is added to those of the index and does not replace them.
    if (!request.os.empty()) places.emplace(request.os, channelName(request.devel));
    if (places.empty()) {
        say(false, "index",
            server.address(RELEASE_INDEX_PATH).text() +
                ": names no system (none published with tools/release publish); give --os");
        return 1;
    }
    bool allLive = true;
    // showLive stands on the left of && so that it runs for every place, also after one has
    // failed.
    for (const auto& place : places)
        allLive = showLive(server, request, place.first, place.second, index) && allLive;
    return allLive ? 0 : 1;
}
