/*
 * Fetches a server's release index, its update answer and a package's signature file, and puts
 * failures into words a vendor can act on. The index and answer fetches build their address
 * through UpdateServer::address, while the signature's address is derived from the package
 * address. Results and problems travel in returned structs or out-parameters, so the calls share
 * no state. The remaining functions judge or word what came back: cache headers, codings, problems
 * and signing times.
 */
#include "ReleaseFetch.h"

#include "PackageAddress.h"
#include "PackageSignature.h"
#include "TextLines.h"
#include "TextTrim.h"
#include "UpdateQuery.h"

#include <algorithm>
#include <ctime>
#include <map>

WebAddress UpdateServer::address(const std::string& path) const {
    return serverAddress(scheme, hostAndPort, path);
}

WebAddress UpdateServer::answerAddress(const ReleaseRequest& request) const {
    return address(
        updateQueryPath(localUtcOffsetHours(), request.devel, request.os, request.queryBuild));
}

// Test fetched before reading releases: after a 404 both problem and releases are empty, just as
// for an index that came without entries.
ServerIndex fetchServerIndex(const UpdateServer& server, const HttpSetup& setup) {
    const HttpText text = fetchText(server.address(RELEASE_INDEX_PATH), setup);
    ServerIndex index;
    if (!text.answered) {
        index.problem = text.refusedStatus == 404 ? std::string() : text.problem;
        return index;
    }
    index.fetched = true;
    index.releases = parseReleaseIndex(text.body, &index.unreadLines);
    index.cacheControl = text.cacheControl;
    return index;
}

// The address is filled in before anything can fail, and the text is kept either way, so a caller
// can still show what was asked and what came.
FetchedAnswer fetchAnswer(const UpdateServer& server, const ReleaseRequest& request,
                          const HttpSetup& setup) {
    FetchedAnswer answer;
    answer.address = server.answerAddress(request);
    answer.text = fetchText(answer.address, setup);
    if (!answer.text.answered) {
        answer.problem = "GET " + withRemedy(answer.text.problem);  // the problem names the address
        return answer;
    }
    answer.packageAddress = findDownloadAddress(answer.text.body, request.packageExtension());
    answer.mirrors = findMirrorAddresses(answer.text.body, request.packageExtension());
    // The mirrors are already read here, so an answer that names only mirrors keeps them but still
    // reports a problem.
    if (!answer.packageAddress) {
        answer.problem = "GET " + answer.address.text() +
                         ": the answer holds no url=: write the system's answer with tools/release "
                         "publish, or mend the server's configuration (see "
                         "packaging/server/nginx.conf)";
    }
    return answer;
}

// Splits the header at commas into a map, then judges by the names in it. "public, max-age=0,
// s-maxage=60" gives true, because the shared age is not "0"; "max-age=0, must-revalidate" gives
// false, because no age is left.
bool mayBeCached(const std::string& cacheControl) {
    // Each directive as "name" or "name=value", lower case, without blanks
    // or quotes around the value.
    std::map<std::string, std::string> directives;
    for (std::string directive : piecesOf(cacheControl, ',')) {
        // Dropping quotes makes max-age="0" compare equal to max-age=0 below.
        directive.erase(std::remove_if(
                            directive.begin(), directive.end(),
                            [](char c) { return c == ' ' || c == '\t' || c == '"'; }),
                        directive.end());
        directive = asciiLowerCase(directive);
        // Without an equals sign, find gives npos and substr takes the whole directive as the
        // name. A repeated name keeps its last value.
        const std::size_t equals = directive.find('=');
        directives[directive.substr(0, equals)] =
            equals == std::string::npos ? std::string() : directive.substr(equals + 1);
    }
    // The lookup in ages must come after given: operator[] inserts an absent name, which given
    // would then report as present.
    const auto given = [&](const char* name) { return directives.count(name) != 0; };
    // An age of more than 0, or one that does not read as a number.
    const auto ages = [&](const char* name) { return given(name) && directives[name] != "0"; };
    // Never kept, or asked again every time: whatever else the header says.
    if (given("no-store") || given("no-cache")) return false;
    // Stale at once for every cache, and no shared cache given longer.
    return !given("max-age") || ages("max-age") || ages("s-maxage") ||
           ages("stale-while-revalidate") || ages("stale-if-error");
}

std::string codedServingProblem(const std::string& coding) {
    return "served coded (Content-Encoding: " + coding +
           ") although the request asks for no coding: earlier installers save the coded "
           "bytes and fail; serve the file as it is (nginx: no gzip or gzip_static for it; "
           "Apache: no mod_deflate for it)";
}

// Writes bytes and clocks only on success and problem only on failure. Neither bytes nor problem
// may be null; clocks may.
bool fetchSignatureFile(const WebAddress& packageAddress, const DownloadOptions& options,
                        std::string* bytes, std::string* problem, JudgingClocks* clocks) {
    BodyCollector body(MOST_SIGNATURE_BYTES);
    const FetchResult fetched =
        fetchFollowingRedirects(signatureAddress(packageAddress), options, body);
    // An incomplete fetch without a problem text is taken to mean that the collector stopped at
    // its size limit, so the message is made here.
    if (fetched.ending != HttpEnding::Complete) {
        *problem = fetched.problem.empty()
                       ? "longer than " + std::to_string(MOST_SIGNATURE_BYTES / 1024) + " KiB"
                       : fetched.problem;
        return false;
    }
    // A coded body can arrive whole and still not be the signature's own bytes, so completeness
    // alone is not enough.
    if (!body.contentCoding().empty()) {
        *problem = codedServingProblem(body.contentCoding());
        return false;
    }
    *bytes = body.bytes();
    // The scheme is that of the address that finally answered, after redirects, not of the one
    // asked for. Over plain http an empty date is passed, since nothing vouches for the header
    // there.
    if (clocks != nullptr)
        *clocks =
            judgingClocks(fetched.answered.scheme() == TLS_SCHEME ? body.date() : std::string());
    return true;
}

std::string withRemedy(const std::string& problem) {
    // The first match wins, so narrow words must stand before wider ones: "HTTP status 404" would
    // otherwise get the general remedy of "HTTP status 4". "HTTP status 5" covers 500 as well as
    // 503, and "onnect" matches both "Connect" and "connect". The words must stay in step with the
    // messages they are searched in, or the remedy silently drops out.
    const struct {
        const char* words;  // in the problem, as the exchange or the library says it
        const char* remedy;
    } remedies[] = {
        {"HTTP status 404",
         "the file is missing: put it in the directory the server serves, or "
         "mend the server's configuration"},
        {"HTTP status 403", "the server may not read it: make it readable by the server's user"},
        {"HTTP status 5", "the server fails: see its error log"},
        {"HTTP status 4", "the server refuses the request: see its access and error logs"},
        {"SSL",
         "the TLS handshake or the certificate failed: give --ca the authority that the "
         "installers trust (their CA_BUNDLE), and a certificate for this host from it"},
        {"certificate",
         "the server's certificate is not trusted for this host: give --ca the "
         "authority that the installers trust (their CA_BUNDLE), and a "
         "certificate for this host from it"},
        {"more than 5 redirects",
         "the redirects do not end: point the redirect at the file itself"},
        {"not followed",
         "installers follow only http and https redirects, never from https to "
         "http: redirect to an https address"},
        {"onnect",
         "nothing answers there: check the host and port of the address, and that "
         "the server runs"},
        {"resolve", "the host name is not known: check the address"},
        {"nothing arrived for", "the server stalls: see its error log, and the network on the way"},
        {"no whole head within", "the server answers too slowly: see its error log"},
    };
    for (const auto& known : remedies)
        if (problem.find(known.words) != std::string::npos) return problem + "; " + known.remedy;
    return problem;
}

// Gives an empty string when gmtime_r cannot represent the time, because the buffer starts out
// empty.
std::string utcDate(std::int64_t time) {
    const std::time_t when = static_cast<std::time_t>(time);
    char date[64] = "";
    std::tm utc{};
    if (::gmtime_r(&when, &utc) != nullptr)
        (void)std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return date;
}
