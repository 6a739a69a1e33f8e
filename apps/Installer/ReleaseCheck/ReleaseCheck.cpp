// Checks a live update server as the installers in the field will see it:
// the device list, the answer for one system and channel, the package and its
// signature, each fetched and judged by the installer's own code. One line
// per step on standard output; the first failure ends the check with status 1.
//
//   release_check --url https://updates.example.com --keys "RW... [RW...]"
//       --os linux --extension .deb [--devel] [--ca FILE] [--query-build B]
//       [--user-agent TEXT]
#include "DevicePresence.h"
#include "HttpFetch.h"
#include "NewestSignature.h"
#include "PackageAddress.h"
#include "PackageSignature.h"
#include "PackageTransfer.h"
#include "ProxySetting.h"
#include "SupportLog.h"
#include "TransferResumption.h"
#include "UpdateQuery.h"

#include <wx/init.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const int FAILED = 1;
const int USAGE = 2;

// The findings, kept for --json instead of printed as they come.
struct Finding {
    std::string step;
    std::string result;  // "pass", "FAIL" or "WARN"
    std::string text;
};
bool g_json = false;
std::vector<Finding> g_findings;

struct Request {
    std::string url;  // scheme://host[:port]
    std::string keys;
    std::string os;
    std::string extension;
    bool devel = false;
    std::string caFile;
    std::string queryBuild = DEFAULT_QUERY_BUILD;
    std::string userAgent = INSTALLER_USER_AGENT;
    std::vector<std::string> devices;  // "VID=..&PID=.." that the list must name
    // The key lines that each kind of installer in the field trusts, during
    // a change of keys: each must verify the package.
    std::vector<std::string> fields;
};

bool readArguments(int argc, char** argv, Request* request) {
    std::map<std::string, std::string*> values = {{"--url", &request->url},
                                                  {"--keys", &request->keys},
                                                  {"--os", &request->os},
                                                  {"--extension", &request->extension},
                                                  {"--ca", &request->caFile},
                                                  {"--query-build", &request->queryBuild},
                                                  {"--user-agent", &request->userAgent}};
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--devel") {
            request->devel = true;
        } else if (name == "--json") {
            g_json = true;
        } else if (name == "--device" && i + 1 < argc) {
            request->devices.emplace_back(argv[++i]);
        } else if (name == "--field" && i + 1 < argc) {
            request->fields.emplace_back(argv[++i]);
        } else if (values.count(name) != 0 && i + 1 < argc) {
            *values[name] = argv[++i];
        } else {
            return false;
        }
    }
    return !request->url.empty() && !request->keys.empty() && !request->os.empty() &&
           !request->extension.empty();
}

// One finding, a line as it comes or kept for --json; the server's text in
// it never moves the terminal's cursor.
void report(const std::string& step, const char* result, const std::string& text) {
    if (g_json) {
        g_findings.push_back({step, result, withControlsShown(text)});
        return;
    }
    (void)std::printf("%-9s %s: %s\n", step.c_str(), result, withControlsShown(text).c_str());
    (void)std::fflush(stdout);
}

void say(bool passed, const std::string& step, const std::string& text) {
    report(step, passed ? "pass" : "FAIL", text);
}

// A finding that breaks nothing but costs the users: the check still passes.
void warn(const std::string& step, const std::string& text) { report(step, "WARN", text); }

// A JSON string of a text whose controls are shown as "?" already.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The findings as one JSON object, for CI: {"passed": ..., "findings": [...]}.
void printJson(bool passed) {
    std::string json =
        std::string("{\"passed\": ") + (passed ? "true" : "false") + ", \"findings\": [";
    for (std::size_t i = 0; i < g_findings.size(); ++i) {
        const Finding& finding = g_findings[i];
        json += (i == 0 ? "" : ", ");
        json += "{\"step\": " + jsonString(finding.step) +
                ", \"result\": " + jsonString(finding.result) +
                ", \"text\": " + jsonString(finding.text) + "}";
    }
    (void)std::printf("%s]}\n", json.c_str());
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The scheme and "host[:port]" of the server address, as the installer's
// UPDATE_SCHEME and UPDATE_HOST name it; false for anything else.
bool serverOf(const std::string& url, std::string* scheme, std::string* hostAndPort) {
    const WebAddress address = WebAddress::parse(url);
    const std::string path = address.path();
    if (!address.valid() || address.host().empty() || (!path.empty() && path != "/") ||
        !address.query().empty() || (address.scheme() != "http" && address.scheme() != "https")) {
        return false;
    }
    *scheme = address.scheme();
    *hostAndPort = address.port().empty() ? address.host() : address.host() + ":" + address.port();
    return true;
}

class NoProgress : public TransferProgress {
public:
    void sizeAnnounced(std::int32_t) override {}
    void passWritten(std::int32_t) override {}
    void reconnecting() override {}
};

// The fields of the trusted comment that installers judge, one by one, so
// that the failure names the field.
bool commentIsSound(const MinisignSignature& signature, const std::string& fileName, bool devel) {
    const std::string& comment = signature.trustedComment;
    std::int64_t signedAt = 0;
    if (!trustedCommentClaims(comment, PackageClaims{fileName, 0, true}, &signedAt)) {
        say(false, "signature",
            "the trusted comment \"" + comment + "\" does not name the file \"" + fileName +
                "\" (file:" + fileName + "), which the package address ends with");
        return false;
    }
    if (signedAt == 0) {
        say(false, "signature",
            "the trusted comment \"" + comment +
                "\" has no timestamp: installers built with OLDEST_PACKAGE_TIMESTAMP, and those "
                "that have verified any package before, refuse it");
        return false;
    }
    const bool releaseChannel = trustedCommentClaims(comment, PackageClaims{fileName, 0, false});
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

// The ids of the keys of a set of key lines, as minisign shows them.
std::string keyIds(const std::string& keyLines) {
    std::vector<MinisignPublicKey> keys;
    std::string ids;
    if (parsePublicKeys(keyLines, &keys)) {
        for (const MinisignPublicKey& key : keys) {
            ids += (ids.empty() ? "" : " ") + keyIdText(key.keyId);
        }
    }
    return ids.empty() ? "(no key)" : ids;
}

// Whether every kind of installer in the field verifies what it is given:
// during a change of keys, the builds that know only the old key too.
bool eachFieldVerifies(int fd, const std::string& signatureUrl, const std::string& signatureFile,
                       const PackageClaims& claims, const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        std::string refusal;
        if (!packageSignatureVerifies(fd, field, signatureFile, claims, nullptr, &refusal)) {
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

int checkSignature(const WebAddress& address, int fd, const DownloadOptions& options, bool devel,
                   const std::vector<std::string>& fields) {
    const std::string signatureUrl = address.text() + SIGNATURE_SUFFIX;
    BodyCollector body(MOST_SIGNATURE_BYTES);
    const FetchResult fetched =
        fetchFollowingRedirects(WebAddress::parse(signatureUrl), options, body);
    if (fetched.ending != HttpEnding::Complete) {
        say(false, "signature",
            "GET " + signatureUrl + ": no whole answer: " +
                (fetched.problem.empty() ? "longer than 16 KiB" : fetched.problem));
        return FAILED;
    }
    MinisignSignature signature;
    std::vector<MinisignPublicKey> keys;
    parsePublicKeys(options.publicKey, &keys);
    if (!parseSignatureFile(body.bytes(), &signature)) {
        say(false, "signature",
            signatureUrl + " is not a minisign signature of the prehashed kind (minisign -S)");
        return FAILED;
    }
    bool knownKey = false;
    for (const MinisignPublicKey& key : keys) {
        knownKey = knownKey || key.keyId == signature.keyId;
    }
    if (!knownKey) {
        say(false, "signature",
            "made with key " + keyIdText(signature.keyId) + ", which is not one of the keys given");
        return FAILED;
    }
    const std::string fileName = packageFileName(address);
    if (!commentIsSound(signature, fileName, devel)) {
        return FAILED;
    }
    std::int64_t signedAt = 0;
    if (!packageSignatureVerifies(fd, options.publicKey, body.bytes(),
                                  PackageClaims{fileName, 0, devel}, &signedAt)) {
        say(false, "signature",
            "does not verify the package served: the package is not the one that was signed, "
            "or the signature is damaged");
        return FAILED;
    }
    if (!eachFieldVerifies(fd, signatureUrl, body.bytes(), PackageClaims{fileName, 0, devel},
                           fields)) {
        return FAILED;
    }
    const std::time_t when = static_cast<std::time_t>(signedAt);
    char date[64] = "";
    std::tm utc{};
    if (::gmtime_r(&when, &utc) != nullptr) {
        (void)std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    if (signedAt > static_cast<std::int64_t>(std::time(nullptr)) + MOST_SECONDS_AHEAD) {
        say(false, "signature",
            signatureUrl + " was signed " + date +
                ", more than a day after this machine's clock: every installer that verifies it "
                "holds back the releases signed after it for a day; sign it again on a machine "
                "whose clock is right, under a new --version");
        return FAILED;
    }
    say(true, "signature",
        signatureUrl + " verifies the package: key " + keyIdText(signature.keyId) +
            ", file:" + fileName + ", signed " + date);
    return 0;
}

// Takes the head of the first answer and stops there.
class FirstHead : public HttpReceiver {
public:
    bool answerStarts(const AnswerHead& head) override {
        m_head = head;
        return false;
    }
    bool bodyArrives(const char*, std::size_t) override { return false; }
    const AnswerHead& head() const { return m_head; }

private:
    AnswerHead m_head;
};

// Whether a cut download of the package can be resumed, as installers
// resume one: the 200 names a validator and a length, and a range request
// to where it came from (after redirects) is answered with the rest. A warning
// otherwise: every cut download then starts over.
void checkResumption(const WebAddress& address, const DownloadOptions& options) {
    FirstHead first;
    const FetchResult fetched = fetchFollowingRedirects(address, options, first);
    const std::string why = unresumableBecause(first.head());
    if (!why.empty()) {
        warn("ranges", fetched.answered.text() + ": " + why +
                           ": every cut download starts over (serve it with ETag or "
                           "Last-Modified and its length)");
        return;
    }
    HttpExchange exchange(fetched.answered, options.http);
    exchange.stopAtRedirects();
    exchange.askAsHttp11();
    const std::string validator = resumptionValidator(first.head());
    for (const std::string& line : resumptionHeaders(1, validator)) {
        exchange.addHeader(line);
    }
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

int checkPackage(const std::string& addressText, const Request& request,
                 const DownloadOptions& options) {
    const WebAddress address = acceptedPackageAddress(addressText, request.extension);
    if (!address.valid()) {
        say(false, "address",
            "\"" + addressText +
                "\" is not a package address the installer takes: http or https, written as "
                "the HTTP library writes it, no credentials, its path ending with " +
                request.extension);
        return FAILED;
    }
    say(true, "address", address.text());
    char folder[] = "/tmp/release-check.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        say(false, "package", "no temporary folder to download into");
        return FAILED;
    }
    const wxString path =
        wxString::FromUTF8(folder) + "/" + wxString::FromUTF8(packageFileName(address));
    PackageFile file(path);
    NoProgress progress;
    const TransferResult transfer = transferPackage(address, file, options, progress);
    int status = FAILED;
    if (transfer.end == TransferResult::NoAnswer) {
        say(false, "package",
            "GET " + address.text() + ": no 200 answer" +
                (transfer.problem.empty() ? std::string() : ": " + transfer.problem));
    } else if (transfer.end == TransferResult::SaveFailed) {
        say(false, "package", "could not be saved in " + std::string(folder));
    } else if (!transfer.complete ||
               !isAnnouncedPackageSize(file.size(), transfer.announcedBytes)) {
        say(false, "package",
            "not whole: " + std::to_string(file.size()) + " bytes of " +
                std::to_string(transfer.announcedBytes) +
                " announced (a Content-Length is needed)");
    } else {
        say(true, "package", std::to_string(file.size()) + " bytes");
        checkResumption(address, options);
        status = checkSignature(address, file.descriptor(), options, request.devel, request.fields);
    }
    file.remove();
    ::rmdir(folder);
    return status;
}

// Whether a Cache-Control lets a cache on the way keep the answer: anything
// but no-cache, no-store or max-age=0 (no header at all included).
bool mayBeCached(const std::string& cacheControl) {
    std::string directives;
    for (const char c : cacheControl) {
        if (c != ' ' && c != '\t') {
            directives += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    directives = "," + directives + ",";
    return directives.find(",no-cache,") == std::string::npos &&
           directives.find(",no-store,") == std::string::npos &&
           directives.find(",max-age=0,") == std::string::npos;
}

// A text that installers must see fresh, each time: false, said, when a
// cache may keep it.
bool servedFresh(const std::string& step, const WebAddress& address, const HttpText& text) {
    if (!mayBeCached(text.cacheControl)) {
        return true;
    }
    say(false, step,
        address.text() + ": a cache on the way may keep it (Cache-Control: " +
            (text.cacheControl.empty() ? std::string("none") : text.cacheControl) +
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
        say(false, "list", "GET " + list.problem);  // the problem names the address
        return false;
    }
    if (!servedFresh("list", address, list)) {
        return false;
    }
    std::vector<std::string> entries;
    for (const wxString& token : supportedDeviceTokens(list.body)) {
        entries.push_back(token.utf8_string());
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

int check(const Request& request) {
    std::string scheme;
    std::string hostAndPort;
    if (!serverOf(request.url, &scheme, &hostAndPort)) {
        say(false, "server", "\"" + request.url + "\" is not http(s)://host[:port]");
        return USAGE;
    }
    DownloadOptions options;
    options.pauseMicroseconds = 0;
    options.resumptionPauseMicroseconds = 0;
    options.publicKey = request.keys;
    options.developerChannel = request.devel;
    options.http.userAgent = request.userAgent;
    options.http.proxy = proxyFromEnvironment(options.http.limits.connectSeconds);
    if (!request.caFile.empty()) {
        options.http.ownAuthorities = true;
        options.http.caBundle = fileText(request.caFile);
    }
    std::vector<MinisignPublicKey> keys;
    if (!parsePublicKeys(request.keys, &keys)) {
        say(false, "keys", "not minisign public key lines (the second line of a .pub file)");
        return USAGE;
    }
    const WebAddress listAddress =
        serverAddress(wxString::FromUTF8(scheme), wxString::FromUTF8(hostAndPort), MOUSE_LIST_PATH);
    const HttpText list = fetchText(listAddress, options.http);
    if (!listIsSound(listAddress, list, request.devices)) {
        return FAILED;
    }
    const WebAddress answerAddress = serverAddress(
        wxString::FromUTF8(scheme), wxString::FromUTF8(hostAndPort),
        updateQueryPath(localUtcOffsetHours(), request.devel, wxString::FromUTF8(request.os),
                        wxString::FromUTF8(request.queryBuild)));
    const HttpText answer = fetchText(answerAddress, options.http);
    wxString packageAddress;
    if (!answer.answered) {
        say(false, "answer", "GET " + answer.problem);  // the problem names the address
        return FAILED;
    }
    if (!servedFresh("answer", answerAddress, answer)) {
        return FAILED;
    }
    if (!findDownloadAddress(answer.body, wxString::FromUTF8(request.extension), &packageAddress)) {
        say(false, "answer", "GET " + answerAddress.text() + ": the answer holds no url=");
        return FAILED;
    }
    say(true, "answer",
        answerAddress.text() + ": " + answer.body.Strip(wxString::both).utf8_string());
    return checkPackage(packageAddress.utf8_string(), request, options);
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (!readArguments(argc, argv, &request)) {
        (void)std::fprintf(stderr,
                           "usage: %s --url URL --keys \"KEY...\" --os SYSTEM --extension .EXT "
                           "[--devel] [--ca FILE] [--query-build B] [--user-agent TEXT] "
                           "[--device VID=..&PID=..]... [--field \"KEY...\"]... [--json]\n",
                           argv[0]);
        return USAGE;
    }
    wxInitializer toolkit;
    initialiseHttp();
    const int status = check(request);
    if (g_json) {
        printJson(status == 0);
    }
    return status;
}
