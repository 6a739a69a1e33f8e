#include "ReleaseFetch.h"

#include "PackageAddress.h"
#include "PackageSignature.h"
#include "UpdateQuery.h"

#include <cctype>
#include <ctime>

WebAddress UpdateServer::address(const std::string& path) const {
    return serverAddress(scheme, hostAndPort, path);
}

WebAddress UpdateServer::answerAddress(const ReleaseRequest& request) const {
    return address(
        updateQueryPath(localUtcOffsetHours(), request.devel, request.os, request.queryBuild));
}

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

bool mayBeCached(const std::string& cacheControl) {
    std::string directives;
    for (const char c : cacheControl)
        if (c != ' ' && c != '\t')
            directives += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    directives = "," + directives + ",";
    return directives.find(",no-cache,") == std::string::npos &&
           directives.find(",no-store,") == std::string::npos &&
           directives.find(",max-age=0,") == std::string::npos;
}

bool fetchSignatureFile(const WebAddress& packageAddress, const DownloadOptions& options,
                        std::string* bytes, std::string* problem) {
    BodyCollector body(MOST_SIGNATURE_BYTES);
    const FetchResult fetched =
        fetchFollowingRedirects(signatureAddress(packageAddress), options, body);
    if (fetched.ending != HttpEnding::Complete) {
        *problem = fetched.problem.empty()
                       ? "longer than " + std::to_string(MOST_SIGNATURE_BYTES / 1024) + " KiB"
                       : fetched.problem;
        return false;
    }
    *bytes = body.bytes();
    return true;
}

std::string utcDate(std::int64_t time) {
    const std::time_t when = static_cast<std::time_t>(time);
    char date[64] = "";
    std::tm utc{};
    if (::gmtime_r(&when, &utc) != nullptr)
        (void)std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return date;
}
