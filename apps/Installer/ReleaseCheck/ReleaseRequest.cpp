/*
 * Turns release_check's command line into a ReleaseRequest, and that request into the server name
 * and download options that the fetching code takes. The argument reader checks only that the
 * needed options are present; the form of the server address is judged separately, so a request
 * can be accepted first and its address refused later. The download options also draw on the
 * environment for a proxy and on a file for authorities, and trouble with either is reported on
 * standard error without stopping the run.
 */
#include "ReleaseRequest.h"

#include "CertificateAuthorities.h"
#include "ProxySetting.h"
#include "TrustedFolder.h"
#include "UpdateQuery.h"
#include "WebAddress.h"

#include <cstdio>
#include <map>

bool readReleaseRequest(int argc, char** argv, ReleaseRequest* request) {
    // The build's defaults go in before the arguments are read, so that --query-build and
    // --user-agent can replace them.
    request->queryBuild = OI_UPDATE_QUERY_BUILD;
    request->userAgent = OI_HTTP_USER_AGENT;
    // The tables point into the request, so each match writes its field at once; when the result
    // is false, the request may be partly filled.
    const std::map<std::string, std::string*> values = {{"--url", &request->url},
                                                        {"--keys", &request->keys},
                                                        {"--os", &request->os},
                                                        {"--extension", &request->extension},
                                                        {"--ca", &request->caFile},
                                                        {"--query-build", &request->queryBuild},
                                                        {"--user-agent", &request->userAgent},
                                                        {"--staged", &request->staged},
                                                        {"--record", &request->record},
                                                        {"--version", &request->version}};
    const std::map<std::string, std::vector<std::string>*> lists = {
        {"--device", &request->devices},
        {"--field", &request->fields},
        {"--staged-mirror", &request->stagedMirrors}};
    const std::map<std::string, bool*> switches = {
        {"--devel", &request->devel}, {"--json", &request->json}, {"--status", &request->status}};
    // A value is taken as it stands, even one that looks like an option: "--os --json" sets os to
    // "--json". An option at the end without its value falls through to false. Repeating a value
    // option keeps the last value, while the list options gather theirs in order.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool valueFollows = i + 1 < argc;
        if (switches.count(name) != 0)
            *switches.at(name) = true;
        else if (lists.count(name) != 0 && valueFollows)
            lists.at(name)->emplace_back(argv[++i]);
        else if (values.count(name) != 0 && valueFollows)
            *values.at(name) = argv[++i];
        else
            return false;
    }
    // An index entry can only be written for a staged package whose version is given.
    const bool recordable =
        request->record.empty() || (!request->staged.empty() && !request->version.empty());
    // Status needs the address alone, since the index can supply the systems; a check also needs
    // keys and a system.
    return !request->url.empty() && recordable &&
           (request->status || (!request->keys.empty() && !request->os.empty()));
}

bool serverOf(const std::string& url, std::string* scheme, std::string* hostAndPort) {
    const WebAddress address = WebAddress::parse(url);
    const std::string path = address.path();
    if (!address.valid() || address.host().empty() || (!path.empty() && path != "/") ||
        !address.query().empty() || (address.scheme() != "http" && address.scheme() != "https"))
        return false;
    *scheme = address.scheme();
    *hostAndPort = address.port().empty() ? address.host() : address.host() + ":" + address.port();
    return true;
}

std::string defaultExtension(const std::string& os) {
    return os == "mac" ? ".dmg" : os == "linux" ? ".deb" : ".exe";
}

std::string ReleaseRequest::packageExtension() const {
    return extension.empty() ? defaultExtension(os) : extension;
}

DownloadOptions releaseDownloadOptions(const ReleaseRequest& request) {
    InstallerSettings settings;
    settings.download = {OI_DOWNLOAD_CHUNK_BYTES, 0, request.keys, 0};  // no pause
    settings.http.userAgent = request.userAgent;
    DownloadOptions options(settings);
    options.resumptionPauseMicroseconds = 0;
    options.developerChannel = request.devel;
    ProxyProblem problem = ProxyProblem::None;
    options.http.proxy = proxyFromEnvironment(options.http.limits.connect, &problem);
    if (problem != ProxyProblem::None) {
        (void)std::fprintf(stderr, "release_check: HTTP_PROXY is not used: %s\n",
                           problem == ProxyProblem::NotProxy
                               ? "it names no HTTP proxy as host:port or http://host:port"
                               : "the proxy's name could not be looked up");
    }
    if (!request.caFile.empty()) {
        // Set before the file is read, so that a bundle that cannot be used leaves https with no
        // authority instead of the usual ones.
        options.http.ownAuthorities = true;
        // An authority that another user could change is none.
        if (!readTrustedFile(request.caFile, MOST_CA_BUNDLE_BYTES, &options.http.caBundle)) {
            (void)std::fprintf(stderr,
                               "release_check: --ca %s is not used: it cannot be read, is too "
                               "large, or another user can change it; https trusts no server\n",
                               request.caFile.c_str());
        }
    }
    return options;
}
