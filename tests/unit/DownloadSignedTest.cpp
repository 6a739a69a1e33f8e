// A signed build's worker: the package checked against the signature beside
// it, over http and over TLS.
#include "DownloadWorkerSupport.h"

namespace {

// A whole answer of body whose connection closes ten bytes before its end.
ScriptedResponse cutShortOf(const std::string& body) {
    ScriptedResponse cut = ScriptedResponse::ok(body);
    cut.sendOnly = body.size() - 10;
    return cut;
}

// A worker with the build's public key: the package is checked against the
// signature beside it before the end is posted.
class DownloadSigned : public Download {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_key.made()) << "minisign could not make a key pair";
        ASSERT_EQ(0, ::mkdir(m_temp.file("signing").c_str(), 0700));
    }

    // The ".minisig" file of content signed under a file name, as "minisign
    // -S" writes it.
    std::string signatureOf(const std::string& content,
                            const std::string& name = "online.dmg") const {
        const std::string file = m_temp.file("signing/" + name);
        writeFile(file, content);
        EXPECT_TRUE(m_key.sign(file, file + ".minisig"));
        return readFile(file + ".minisig");
    }
    DownloadOptions signedOptions() const {
        DownloadOptions options = quickOptions();
        options.publicKey = m_key.publicKeyLine();
        return options;
    }

    MinisignKey m_key{m_temp.path(), "release"};
};

const std::string NOT_VERIFIED_EVENT = "END:not-verified";
const std::string NEEDS_NEWER_INSTALLER_EVENT = "END:needs-newer-installer";

TEST_F(DownloadSigned, VerifiedPackageEndsAsBeforeAfterOneMoreRequest) {
    m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signatureOf(PACKAGE))});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    EXPECT_EQ(1, m_events.checkedAfter());  // the check, its signature's fetch, before the end
    EXPECT_EQ(PACKAGE, readFile(packagePath()));
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests[1]);
}

TEST_F(DownloadSigned, SignatureIsRedirectedAsThePackageIs) {
    ScriptedResponse moved = redirectTo("/cdn/online.dmg.minisig");
    m_server.setScript(
        {ScriptedResponse::ok(PACKAGE), moved, ScriptedResponse::ok(signatureOf(PACKAGE))});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(exactRequest("/cdn/online.dmg.minisig", m_server.hostAndPort()), requests[2]);
}

TEST_F(DownloadSigned, PackageThatDoesNotVerifyIsRemoved) {
    const std::string signature = signatureOf(PACKAGE);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
    } cases[] = {
        {"other content",
         {ScriptedResponse::ok(bytes(999) + "!"), ScriptedResponse::ok(signature)}},
        {"no signature",
         {ScriptedResponse::ok(PACKAGE), ScriptedResponse::status(404, "Not Found")}},
        {"signature cut short", {ScriptedResponse::ok(PACKAGE), cutShortOf(signature)}},
        {"signature stalls", {ScriptedResponse::ok(PACKAGE), ScriptedResponse::silence()}},
    };
    DownloadOptions options = signedOptions();
    options.mostTimeWithoutProgress = std::chrono::seconds(1);  // the stalled one tried again
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", NOT_VERIFIED_EVENT}), events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_FALSE(pathExists(partialPath())) << c.name << ": no record, no later run";
    }
}

// A signature that does not come whole says nothing against the package: it
// is tried again within the run, and where it still does not come, the whole
// package stays with its record; the next run fetches only the signature.
TEST_F(DownloadSigned, SignatureThatDoesNotComeKeepsTheWholePackage) {
    ScriptedResponse tagged = ScriptedResponse::ok(PACKAGE);
    tagged.head += RANGES_AND_TAG;
    const std::string signature = signatureOf(PACKAGE);
    const ScriptedResponse cut = cutShortOf(signature);
    DownloadOptions options = signedOptions();
    options.mostTimeWithoutProgress = std::chrono::seconds(1);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
    } cases[] = {
        {"missing", {tagged, ScriptedResponse::status(404, "Not Found")}},
        {"cut short", {tagged, cut}},
        {"stalls", {tagged, ScriptedResponse::silence()}},
        {"gateway error", {tagged, ScriptedResponse::status(503, "Service Unavailable")}},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        WorkerEvents first;
        ASSERT_NO_FATAL_FAILURE(runWorker(first, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", INCOMPLETE}), first.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_EQ(PACKAGE, readFile(partialPath())) << c.name;
        ASSERT_TRUE(pathExists(recordPath())) << c.name;
        const size_t before = m_server.requests().size();
        m_server.setScript({ScriptedResponse::ok(signature)});
        WorkerEvents second;
        ASSERT_NO_FATAL_FAILURE(runWorker(second, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", "DOWNLOAD:1000", WHOLE}), second.sequence()) << c.name;
        EXPECT_EQ(PACKAGE, readFile(packagePath())) << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + 1, requests.size()) << c.name << ": the signature alone";
        EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests.back());
    }
}

// Cut once, the signature is fetched again within the run.
TEST_F(DownloadSigned, CutSignatureIsFetchedAgain) {
    const std::string signature = signatureOf(PACKAGE);
    m_server.setScript(
        {ScriptedResponse::ok(PACKAGE), cutShortOf(signature), ScriptedResponse::ok(signature)});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    EXPECT_EQ(3u, m_server.requests().size());
}

// The signature names the file that the announced address names, decoded;
// where the package and its signature were redirected to does not count.
TEST_F(DownloadSigned, SignatureMustNameTheAnnouncedFile) {
    const struct {
        const char* name;
        const char* path;
        const char* signedAs;
        const char* redirectedTo;  // or null
        bool verified;
    } cases[] = {
        {"encoded name", "/files/online%20v2.1.dmg?v=2", "online v2.1.dmg", nullptr, true},
        {"redirected", "/online.dmg", "online.dmg", "/cdn/driver-2.1.dmg", true},
        {"named as redirected", "/online.dmg", "driver-2.1.dmg", "/cdn/driver-2.1.dmg", false},
        {"another name", "/online.dmg", "online-2.0.dmg", nullptr, false},
    };
    for (const auto& c : cases) {
        clearDownloads();
        const std::string signature = signatureOf(PACKAGE, c.signedAs);
        std::vector<ScriptedResponse> script;
        if (c.redirectedTo != nullptr) {
            script = {redirectTo(c.redirectedTo), ScriptedResponse::ok(PACKAGE),
                      redirectTo(std::string(c.redirectedTo) + ".minisig"),
                      ScriptedResponse::ok(signature)};
        } else {
            script = {ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signature)};
        }
        m_server.setScript(script);
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(c.path), packagePath(), signedOptions()));
        EXPECT_EQ((Sequence{"SIZE:1000", c.verified ? WHOLE : NOT_VERIFIED_EVENT}),
                  events.sequence())
            << c.name;
        EXPECT_EQ(c.verified, pathExists(packagePath())) << c.name;
    }
}

TEST_F(DownloadSigned, OldestSigningTimeIsABound) {
    const std::string signature = signatureOf(PACKAGE);  // signed now
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (const std::int64_t oldest : {now - 3600, now + 3600}) {
        clearDownloads();
        m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signature)});
        DownloadOptions options = signedOptions();
        options.oldestPackageTimestamp = oldest;
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        const bool recentEnough = oldest < now;
        // Signed too early for this build: running it again cannot help.
        EXPECT_EQ((Sequence{"SIZE:1000", recentEnough ? WHOLE : NEEDS_NEWER_INSTALLER_EVENT}),
                  events.sequence());
        EXPECT_EQ(recentEnough, pathExists(packagePath()));
    }
}

// What this build can never accept (another key, a package older than it
// accepts) says that a newer installer is needed; any other refusal is a
// package that did not verify, which running again may mend.
TEST_F(DownloadSigned, RefusalsThatRunningAgainCannotMendAreToldApart) {
    const MinisignKey stranger{m_temp.path(), "stranger"};
    ASSERT_TRUE(stranger.made());
    const std::string file = m_temp.file("signing/online.dmg");
    writeFile(file, PACKAGE);
    ASSERT_TRUE(stranger.sign(file, file + ".stranger"));
    const struct {
        const char* name;
        std::string signature;
        std::string event;
    } cases[] = {
        {"another key", readFile(file + ".stranger"), NEEDS_NEWER_INSTALLER_EVENT},
        {"another file", signatureOf(PACKAGE, "other.dmg"), NOT_VERIFIED_EVENT},
        {"the package changed", signatureOf(bytes(999) + "!"), NOT_VERIFIED_EVENT},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(c.signature)});
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        EXPECT_EQ((Sequence{"SIZE:1000", c.event}), events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
    }
}

// Nothing unverified stays behind in a signed build: an incomplete package is
// removed without a signature request, and the window finds none to open.
TEST_F(DownloadSigned, IncompletePackageIsRemoved) {
    const struct {
        const char* name;
        ScriptedResponse answer;
        Sequence events;
    } cases[] = {
        {"cut short where no range is taken",
         [] {
             ScriptedResponse cut = cutShort(1000000, 600000, false);
             cut.head += "Accept-Ranges: none\r\n";
             return cut;
         }(),
         {"SIZE:1000000", "DOWNLOAD:524288", INCOMPLETE}},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({c.answer, ScriptedResponse::ok(signatureOf(PACKAGE))});
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        EXPECT_EQ(c.events, events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_EQ(before + 1, m_server.requests().size()) << c.name;
    }
}

// A server that names no validator (no ETag, no Last-Modified): a signed
// build resumes a cut within the run all the same, without If-Range, as the
// signature judges the joined file; joined from two files, it does not
// verify, and the package is fetched once more, whole. Across runs nothing
// is kept: only a validator could vouch for a partial there.
TEST_F(DownloadSigned, CutFromAServerWithoutValidatorIsResumedWithinTheRun) {
    const std::string content = bytes(1000000);
    const std::string other = std::string(1000000, 'x');
    const std::size_t from = static_cast<std::size_t>(resumedFrom(600000));
    const auto rest = [from](const std::string& file) {
        ScriptedResponse answer;
        answer.head =
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
            "-999999/1000000\r\nContent-Length: " + std::to_string(1000000 - from) + "\r\n";
        answer.body = file.substr(from);
        return answer;
    };
    ScriptedResponse cut = ScriptedResponse::ok(content);
    cut.sendOnly = 600000;
    cut.closeAfterSending = true;
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
        size_t requests;
    } cases[] = {
        {"the same file", {cut, rest(content), ScriptedResponse::ok(signatureOf(content))}, 3},
        {"the rest of another",
         {cut, rest(content.substr(0, 600000) + other.substr(600000)),
          ScriptedResponse::ok(signatureOf(content)), ScriptedResponse::ok(content),
          ScriptedResponse::ok(signatureOf(content))},
         5},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        ASSERT_FALSE(events.sequence().empty()) << c.name;
        EXPECT_EQ(WHOLE, events.sequence().back()) << c.name;
        EXPECT_TRUE(readFile(packagePath()) == content) << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + c.requests, requests.size()) << c.name;
        EXPECT_EQ(exactRangeRequest("/online.dmg", m_server.hostAndPort(),
                                    "Range: bytes=" + std::to_string(from) + "-\r\n"),
                  requests[before + 1])
            << c.name;
    }
}

// A signed build continues what one source left at another whatever the
// other's validators (servers name their files their own way): the rest is
// asked for without If-Range and the signature judges the joined file; a
// rest from another file fails it, and the package is fetched once more,
// whole.
TEST_F(DownloadSigned, PartialIsContinuedAtAMirrorWithOtherValidators) {
    const std::string content = bytes(1000000);
    ScriptedResponse cut = ScriptedResponse::ok(content);
    cut.head += "ETag: \"origin\"\r\n";
    cut.sendOnly = 600000;
    const ScriptedResponse outage = ScriptedResponse::status(503, "Service Unavailable");
    const std::size_t from = static_cast<std::size_t>(resumedFrom(600000));
    const auto restOf = [from](const std::string& file) {
        ScriptedResponse rest;
        rest.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                    "-999999/1000000\r\nContent-Length: " + std::to_string(1000000 - from) +
                    "\r\nETag: \"mirror\"\r\n";
        rest.body = file.substr(from);
        return rest;
    };
    const std::string signature = signatureOf(content);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> mirror;
        size_t mirrorRequests;
    } cases[] = {
        {"the same file", {restOf(content), ScriptedResponse::ok(signature)}, 2},
        {"another file's rest",
         {restOf(content.substr(0, 600000) + std::string(400000, 'x')),
          ScriptedResponse::ok(signature), ScriptedResponse::ok(content),
          ScriptedResponse::ok(signature)},
         4},
    };
    for (const auto& c : cases) {
        clearDownloads();
        ScriptedHttpServer mirror;
        m_server.setScript({cut, outage});
        mirror.setScript(c.mirror);
        DownloadOptions options = signedOptions();
        options.mostTimeWithoutProgress = std::chrono::seconds(1);
        options.mirrors = {"http://" + mirror.hostAndPort() + "/online.dmg"};
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        EXPECT_EQ(WHOLE, events.sequence().back()) << c.name;
        EXPECT_TRUE(readFile(packagePath()) == content) << c.name;
        const std::vector<std::string> asked = mirror.requests();
        ASSERT_EQ(c.mirrorRequests, asked.size()) << c.name;
        EXPECT_EQ(exactRangeRequest("/online.dmg", mirror.hostAndPort(),
                                    "Range: bytes=" + std::to_string(from) + "-\r\n"),
                  asked[0])
            << c.name;
    }
}

// Of a size that nothing announced, the package that ended in order is
// whole when its signature verifies, and removed when it does not (the end
// of a body that no length frames is no proof).
TEST_F(DownloadSigned, PackageOfNoAnnouncedSizeIsJudgedByItsSignature) {
    const struct {
        const char* name;
        ScriptedResponse answer;
        std::string last;
    } cases[] = {
        {"whole", ScriptedResponse::ok(PACKAGE, false), WHOLE},
        {"closed early", ScriptedResponse::ok(PACKAGE.substr(0, 600), false), NOT_VERIFIED_EVENT},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({c.answer, ScriptedResponse::ok(signatureOf(PACKAGE))});
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        EXPECT_EQ((Sequence{"SIZE:-1", c.last}), events.sequence()) << c.name;
        EXPECT_EQ(c.last == WHOLE, pathExists(packagePath())) << c.name;
        if (c.last == WHOLE) {
            EXPECT_EQ(PACKAGE, readFile(packagePath()));
        }
        EXPECT_FALSE(pathExists(partialPath())) << c.name;
    }
}

// The signature is checked over the whole resumed file: the rest of another
// file under the same validator is caught there, and the package removed.
TEST_F(DownloadSigned, ResumedPackageIsVerifiedWhole) {
    const std::string signature = signatureOf(RANGED_PACKAGE);
    // Past the bytes that the resumption compares: only the signature can tell.
    ScriptedResponse otherRest = partialAnswer(700000);
    otherRest.body[RESUMPTION_OVERLAP_BYTES + 1000] ^= 1;
    const struct {
        const char* name;
        ScriptedResponse rest;
        bool verified;
    } cases[] = {{"the package's rest", partialAnswer(700000), true},
                 {"another file's rest", otherRest, false}};
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(
            {rangedAnswer(RANGES_AND_TAG, 700000), c.rest, ScriptedResponse::ok(signature)});
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        Sequence expected(RANGED_EVENTS.begin(), RANGED_EVENTS.end() - 1);
        expected.push_back(c.verified ? WHOLE : NOT_VERIFIED_EVENT);
        EXPECT_EQ(expected, events.sequence()) << c.name;
        EXPECT_EQ(c.verified, pathExists(packagePath())) << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + 3, requests.size()) << c.name;
        EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests.back());
    }
}

// Another file put at the path while the signature is fetched is neither
// handed on nor removed: what was verified is the file that was written.
TEST_F(DownloadSigned, FileSwappedInBeforeTheCheckIsNotHandedOn) {
    const std::string signature = signatureOf(PACKAGE);
    const std::string swapped = m_temp.file("swapped");
    m_server.setHandler([&](const std::string& request) {
        if (request.find(".minisig") == std::string::npos) {
            return ScriptedResponse::ok(PACKAGE);
        }
        writeFile(swapped, PACKAGE);
        ::rename(swapped.c_str(), partialPath().c_str());
        return ScriptedResponse::ok(signature);
    });
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", NOT_VERIFIED_EVENT}), m_events.sequence());
    EXPECT_TRUE(pathExists(partialPath())) << "what was swapped in is left alone";
    EXPECT_FALSE(pathExists(packagePath())) << "and never takes the package's name";
}

// Package and signature over TLS: a relay with a certificate of the test
// authority in front of the scripted server, whose answers it carries.
class DownloadOverTls : public DownloadSigned {
protected:
    void SetUp() override {
        DownloadSigned::SetUp();
        ASSERT_TRUE(m_certificates.made()) << "openssl could not make the certificates";
        m_relay = std::make_unique<TlsRelay>(m_certificates, "server", m_server.port(),
                                             m_temp.file("relay.port"));
        ASSERT_TRUE(m_relay->started());
    }
    // Over TLS, trusting the test authority alone.
    DownloadOptions tlsOptions(DownloadOptions options) const {
        options.http.caBundle = readFile(m_certificates.authority());
        return options;
    }

    std::string tlsAddress(const std::string& path) const {
        return "https://" + m_relay->hostAndPort() + path;
    }

    TestCertificates m_certificates{m_temp};
    std::unique_ptr<TlsRelay> m_relay;
};

// An address reached over https is never left for plain http: neither the
// package nor its signature may be sent there.
TEST_F(DownloadOverTls, RedirectFromHttpsToHttpIsRefused) {
    const std::string plain = address("/cdn/online.dmg");
    const std::string signature = signatureOf(PACKAGE);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
        bool isSigned;
        Sequence events;
        size_t requests;
    } cases[] = {
        {"package to https",
         {redirectTo(tlsAddress("/cdn/online.dmg")), ScriptedResponse::ok(PACKAGE)},
         false,
         {"SIZE:1000", WHOLE},
         2},
        {"package to http",
         {redirectTo(plain), ScriptedResponse::ok(PACKAGE)},
         false,
         {ERROR_EVENT},
         1},
        {"signature to http",
         {ScriptedResponse::ok(PACKAGE), redirectTo(plain + ".minisig"),
          ScriptedResponse::ok(signature)},
         true,
         {"SIZE:1000", NOT_VERIFIED_EVENT},
         2},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(
            runWorker(events, tlsAddress("/online.dmg"), packagePath(),
                      tlsOptions(c.isSigned ? signedOptions() : quickOptions())));
        EXPECT_EQ(c.events, events.sequence()) << c.name;
        EXPECT_EQ(c.requests, m_server.requests().size() - before) << c.name;
        EXPECT_EQ(c.events.back() == WHOLE, pathExists(packagePath())) << c.name;
    }
}

// A cut over https is resumed over https, the request form the same inside TLS.
TEST_F(DownloadOverTls, CutTransferIsResumedOverTls) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), partialAnswer(700000)});
    run(tlsAddress("/online.dmg"), packagePath(), tlsOptions(quickOptions()));
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_relay->hostAndPort(), rangeLines(700000)),
              requests[1]);
}

}  // namespace
