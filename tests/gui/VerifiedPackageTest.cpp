// A build with a signing key, and packages, lists and queries over TLS: the
// real installer against minisign's signatures and a TLS server whose
// certificates a test authority issues at test time.
#include "GuiTestSupport.h"
#include "Minisign.h"
#include "NewestSignature.h"
#include "PackageSignature.h"
#include "RealServers.h"
#include "TlsFileServer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

namespace {

const char* const LIST_PATH = "/onlineinstaller_list";

std::string requestFor(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: wxWidgets 2.x\r\n\r\n";
}

// An installer built with a public key whose secret key signs the packages.
class SignedBuild : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        ASSERT_TRUE(m_key.made()) << "minisign could not make a key pair";
    }

    // The ".minisig" file of content, as "minisign -S" writes it for a file
    // of the package's name, with minisign's trusted comment or the one given.
    std::string signatureOf(const std::string& content,
                            const std::string& trustedComment = std::string(),
                            const MinisignKey* key = nullptr) const {
        const std::string folder = m_temp.file("signing");
        ::mkdir(folder.c_str(), 0700);
        const std::string file = folder + "/online.dmg";
        writeFile(file, content);
        EXPECT_TRUE(
            (key != nullptr ? *key : m_key).sign(file, file + ".minisig", false, trustedComment));
        return readFile(file + ".minisig");
    }

    InstallerRun::Options signedOptions() {
        InstallerRun::Options run = recordingOptions(m_temp.path());
        run.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] = m_key.publicKeyLine();
        return run;
    }
    // After a run that verified a package signed at 1797246300 in another
    // memory: a release signed earlier opens, and is this memory's newest.
    void releaseSignedEarlierOpensAndIsRemembered() {
        writeFile(openRecord(), "");
        const std::string release = package(200000);
        serveSigned(
            ScriptedResponse::ok(release),
            ScriptedResponse::ok(signatureOf(release, "timestamp:1797246200\tfile:online.dmg")));
        InstallerRun run(signedOptions());
        expectOpenedWhole(run, release);
        EXPECT_EQ("1797246200\n", readFile(memory()));
    }
    // Where the user's state keeps the newest signing time that a build
    // trusting this test's key verified, in a channel.
    std::string memory(bool developerRun = false, const MinisignKey* key = nullptr) const {
        const std::string line = (key != nullptr ? *key : m_key).publicKeyLine();
        MinisignPublicKey parsed;
        EXPECT_TRUE(parsePublicKey(line, &parsed));
        return SignatureMemory(m_temp.file("state/corvane-online-installer"), developerRun, line)
            .pathFor(parsed.keyId);
    }

    // The run ends at its one warning, with that text, and opens nothing.
    void expectRefusedWith(InstallerRun& run, const std::string& message) {
        ASSERT_TRUE(answer("Warning", "Return"));
        EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
        EXPECT_EQ(std::vector<std::string>{message}, run.messages());
        EXPECT_EQ("", opened());
    }

    void serveSigned(const ScriptedResponse& packageAnswer, const ScriptedResponse& signature) {
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                            ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n"),
                            packageAnswer, signature});
    }

    MinisignKey m_key{m_temp.path(), "release"};
};

TEST_F(SignedBuild, SignedPackageIsFetchedWithItsSignatureVerifiedAndOpened) {
    const std::string content = package(1048576);
    serveSigned(ScriptedResponse::ok(content), ScriptedResponse::ok(signatureOf(content)));
    InstallerRun run(signedOptions());
    expectOpenedWhole(run, content);
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(requestFor("/files/online.dmg.minisig", m_server.hostAndPort()), requests[3]);
}

// Packages of the announced size that do not verify: one warning, the file
// removed, nothing opened.
struct UnverifiedCase {
    const char* name;
    // The answers to the package and to the signature request, for content
    // and the signature file that signs it.
    std::function<ScriptedResponse(const std::string& content)> packageAnswer;
    std::function<ScriptedResponse(const std::string& signature)> signatureAnswer;
};

std::string tampered(std::string content) {
    content[content.size() / 2] ^= 0x20;
    return content;
}

const UnverifiedCase UNVERIFIED_CASES[] = {
    {"tampered_package_of_the_same_size",
     [](const std::string& content) { return ScriptedResponse::ok(tampered(content)); },
     [](const std::string& signature) { return ScriptedResponse::ok(signature); }},
    {"signature_missing", [](const std::string& content) { return ScriptedResponse::ok(content); },
     [](const std::string&) { return ScriptedResponse::status(404, "Not Found"); }},
    {"signature_longer_than_16_kib",
     [](const std::string& content) { return ScriptedResponse::ok(content); },
     [](const std::string& signature) {
         return ScriptedResponse::ok(signature + std::string(16384, '#'));
     }},
};

class UnverifiedPackage : public SignedBuild,
                          public ::testing::WithParamInterface<UnverifiedCase> {};

TEST_P(UnverifiedPackage, IsDeletedAndNothingIsOpened) {
    const std::string content = package(300000);
    serveSigned(GetParam().packageAnswer(content),
                GetParam().signatureAnswer(signatureOf(content)));
    InstallerRun run(signedOptions());
    const char* shots = std::getenv("OI_SCREENSHOT_DIR");
    if (shots != nullptr && !screen::waitForWindow("Warning", WINDOW_TIMEOUT_MS).empty()) {
        EXPECT_TRUE(
            screen::screenshot(std::string(shots) + "/not-verified-" + GetParam().name + ".png"));
    }
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{NOT_VERIFIED}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(packagePath()));
    EXPECT_EQ(4u, m_server.requests().size());
}

INSTANTIATE_TEST_SUITE_P(Answers, UnverifiedPackage, ::testing::ValuesIn(UNVERIFIED_CASES),
                         [](const ::testing::TestParamInfo<UnverifiedCase>& info) {
                             return std::string(info.param.name);
                         });

// The answer to a "-d" query names the developer's package, signed for the
// developer channel: a released run (no -d) that is pointed at it refuses it
// as unverified; a developer run opens it, and each opens the release's.
struct ChannelCase {
    const char* name;
    const char* channel;  // the trusted comment's channel field, if any
    bool developerRun;
    bool opens;
};

const ChannelCase CHANNEL_CASES[] = {
    {"developer_package_in_a_released_run", "\tchannel:devel", false, false},
    {"developer_package_in_a_developer_run", "\tchannel:devel", true, true},
    {"release_package_in_a_released_run", "", false, true},
    {"release_package_in_a_developer_run", "\tchannel:release", true, true},
};

class Channel : public SignedBuild, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(Channel, DeveloperPackagesOpenOnlyInADeveloperRun) {
    const std::string content = package(300000);
    const std::string comment =
        "timestamp:1797246261\tfile:online.dmg" + std::string(GetParam().channel);
    serveSigned(ScriptedResponse::ok(content), ScriptedResponse::ok(signatureOf(content, comment)));
    InstallerRun::Options options = signedOptions();
    if (GetParam().developerRun) {
        options.arguments.push_back("-d");
    }
    InstallerRun run(options);
    if (GetParam().opens) {
        expectOpenedWhole(run, content);
        return;
    }
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{NOT_VERIFIED}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(packagePath()));
}

INSTANTIATE_TEST_SUITE_P(Runs, Channel, ::testing::ValuesIn(CHANNEL_CASES),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                             return std::string(info.param.name);
                         });

// A build that names two keys (the current and the next, while the vendor
// changes keys) opens a package signed with the second.
TEST_F(SignedBuild, PackageSignedWithTheNextKeyOfTwoIsOpened) {
    const MinisignKey next(m_temp.path(), "next");
    ASSERT_TRUE(next.made());
    const std::string content = package(300000);
    serveSigned(ScriptedResponse::ok(content),
                ScriptedResponse::ok(signatureOf(content, std::string(), &next)));
    InstallerRun::Options options = signedOptions();
    options.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] =
        m_key.publicKeyLine() + " " + next.publicKeyLine();
    InstallerRun run(options);
    expectOpenedWhole(run, content);
}

// A network that serves the vendor's own older signed package after the user
// has verified a newer one (a replayed release) gets it refused: the newest
// signing time verified is kept in the user's state folder, the user's alone,
// whatever folder the package goes to.
TEST_F(SignedBuild, PackageSignedBeforeTheNewestVerifiedIsRefused) {
    const std::string newer = package(300000);
    serveSigned(ScriptedResponse::ok(newer),
                ScriptedResponse::ok(signatureOf(newer, "timestamp:1797246300\tfile:online.dmg")));
    {
        InstallerRun run(signedOptions());
        expectOpenedWhole(run, newer);
    }
    const std::string kept = memory();
    EXPECT_EQ("1797246300\n", readFile(kept));
    struct stat info;
    ASSERT_EQ(0, ::lstat(kept.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);

    writeFile(openRecord(), "");
    const std::string older = package(200000);
    serveSigned(ScriptedResponse::ok(older),
                ScriptedResponse::ok(signatureOf(older, "timestamp:1797246200\tfile:online.dmg")));
    // Another private temporary folder, as after a cleaner or another login.
    const std::string otherTemporary = m_temp.file("other-tmp");
    ASSERT_EQ(0, ::mkdir(otherTemporary.c_str(), 0700));
    InstallerRun::Options elsewhere = signedOptions();
    elsewhere.environment["TMPDIR"] = otherTemporary;
    InstallerRun run(elsewhere);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    // A newer installer would not help; a server brought up to date would.
    EXPECT_EQ(std::vector<std::string>{OLDER_THAN_VERIFIED}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(otherTemporary + "/online.dmg"));
    EXPECT_EQ("1797246300\n", readFile(kept));
}

// A package signed by a key this build does not trust: the message names the
// vendor's page for a newer installer, when the build names one.
TEST_F(SignedBuild, PackageOfAnotherKeyAsksForANewerInstallerFromTheVendorsPage) {
    const MinisignKey next(m_temp.path(), "next");
    ASSERT_TRUE(next.made());
    const std::string content = package(300000);
    serveSigned(ScriptedResponse::ok(content),
                ScriptedResponse::ok(signatureOf(content, std::string(), &next)));
    InstallerRun::Options run = signedOptions();
    const std::string page = "https://www.example.com/corvane/download";
    run.environment["OI_TEST_VENDOR_DOWNLOAD_PAGE"] = page;
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    std::string text = NEWER_INSTALLER_TEXT;
    text.replace(text.size() - 1, 1, " from " + page + ".");
    EXPECT_EQ(std::vector<std::string>{shownMessage("Warning", WARNING_STYLE, text)},
              installer.messages());
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(packagePath()));
}

// A build that trusts another key (a staging build) keeps a memory of its
// own: its newer package never makes the release build refuse the release.
TEST_F(SignedBuild, StagingBuildNeverFreezesTheReleaseBuild) {
    const MinisignKey staging(m_temp.path(), "staging");
    ASSERT_TRUE(staging.made());
    const std::string stagingPackage = package(300000);
    serveSigned(ScriptedResponse::ok(stagingPackage),
                ScriptedResponse::ok(signatureOf(
                    stagingPackage, "timestamp:1797246300\tfile:online.dmg", &staging)));
    InstallerRun::Options stagingRun = signedOptions();
    stagingRun.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] = staging.publicKeyLine();
    {
        InstallerRun run(stagingRun);
        expectOpenedWhole(run, stagingPackage);
    }
    EXPECT_FALSE(pathExists(memory())) << "the staging build wrote the release build's memory";

    releaseSignedEarlierOpensAndIsRemembered();
}

// A developer run keeps its own newest time: a developer package newer than
// the release never makes a released run refuse the release.
TEST_F(SignedBuild, DeveloperRunsKeepTheirOwnNewestSigningTime) {
    const std::string developers = package(300000);
    serveSigned(ScriptedResponse::ok(developers),
                ScriptedResponse::ok(signatureOf(
                    developers, "timestamp:1797246300\tfile:online.dmg\tchannel:devel")));
    InstallerRun::Options developerRun = signedOptions();
    developerRun.arguments.push_back("-d");
    {
        InstallerRun run(developerRun);
        expectOpenedWhole(run, developers);
    }
    EXPECT_EQ("1797246300\n", readFile(memory(true)));
    EXPECT_FALSE(pathExists(memory()));

    releaseSignedEarlierOpensAndIsRemembered();
}

// The documented rotation: a build that trusts the old and the new key
// compares a package of the new key with what the old one signed and this
// user verified; and what earlier installers kept for the set of both keys
// still counts for a build that trusts the new key alone.
TEST_F(SignedBuild, KeyRotationKeepsWhatTheUserVerified) {
    const MinisignKey next(m_temp.path(), "next");
    ASSERT_TRUE(next.made());
    const std::string current = package(300000);
    serveSigned(
        ScriptedResponse::ok(current),
        ScriptedResponse::ok(signatureOf(current, "timestamp:1797246300\tfile:online.dmg")));
    {
        InstallerRun run(signedOptions());
        expectOpenedWhole(run, current);
    }
    // 300 days older, signed with the new key, served to the rotation build.
    const std::string older = package(200000);
    const std::string olderSignature = signatureOf(
        older, "timestamp:" + std::to_string(1797246300 - 300 * 86400) + "\tfile:online.dmg",
        &next);
    serveSigned(ScriptedResponse::ok(older), ScriptedResponse::ok(olderSignature));
    InstallerRun::Options rotation = signedOptions();
    rotation.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] =
        m_key.publicKeyLine() + " " + next.publicKeyLine();
    {
        writeFile(openRecord(), "");
        InstallerRun run(rotation);
        expectRefusedWith(run, OLDER_THAN_VERIFIED);
    }
    EXPECT_FALSE(pathExists(memory(false, &next)));

    // What an earlier installer of the rotation kept, under both keys' names.
    MinisignPublicKey oldKey, newKey;
    ASSERT_TRUE(parsePublicKey(m_key.publicKeyLine(), &oldKey));
    ASSERT_TRUE(parsePublicKey(next.publicKeyLine(), &newKey));
    const std::string ids[] = {keyIdText(oldKey.keyId), keyIdText(newKey.keyId)};
    ASSERT_EQ(0, ::rename(memory().c_str(),
                          (m_temp.file("state/corvane-online-installer/newest-signature-release-") +
                           std::min(ids[0], ids[1]) + "-" + std::max(ids[0], ids[1]))
                              .c_str()));
    InstallerRun::Options newKeyAlone = signedOptions();
    newKeyAlone.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] = next.publicKeyLine();
    serveSigned(ScriptedResponse::ok(older), ScriptedResponse::ok(olderSignature));
    writeFile(openRecord(), "");
    InstallerRun run(newKeyAlone);
    expectRefusedWith(run, OLDER_THAN_VERIFIED);
}

// Without a private state folder the package is judged as ever, and the
// user is told on standard error that older releases are not refused.
TEST_F(SignedBuild, WithoutAMemoryStandardErrorSaysOlderReleasesAreNotRefused) {
    const std::string content = package(300000);
    serveSigned(ScriptedResponse::ok(content), ScriptedResponse::ok(signatureOf(content)));
    const std::string shared = m_temp.file("shared-state");
    ASSERT_EQ(0, ::mkdir(shared.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(shared.c_str(), 0777));  // others could rename the memory away
    InstallerRun::Options options = signedOptions();
    options.environment["XDG_STATE_HOME"] = shared;
    InstallerRun run(options);
    expectOpenedWhole(run, content);
    EXPECT_NE(std::string::npos,
              run.standardError().find("releases older than one verified before are not refused"))
        << run.standardError();
}

// The user's clock set wrong (an unauthenticated time server can do it), the
// package and its signature from nginx over https, whose Date is the second
// clock: no single clock decides.
class WrongClock : public SignedBuild {
protected:
    void SetUp() override {
        SignedBuild::SetUp();
        ASSERT_TRUE(m_certificates.made()) << "openssl could not make the certificates";
        ASSERT_TRUE(m_nginx.started()) << m_nginx.output();
    }

    // Package and signature (with that trusted comment) on nginx over https.
    void serveSignedOverHttps(const std::string& content, const std::string& trustedComment) {
        m_nginx.serve("/online.dmg", content);
        m_nginx.serve("/online.dmg.minisig", signatureOf(content, trustedComment));
        m_server.setScript(
            {ScriptedResponse::ok(CORVANE_LIST),
             ScriptedResponse::ok("version=2 url=|" + m_nginx.address("/online.dmg") + "|\n")});
        writeFile(openRecord(), "");
    }

    // A run whose clock is off by that much ("-365d", "+365d"; empty: right).
    InstallerRun::Options runWithClock(const std::string& offset) {
        InstallerRun::Options run = signedOptions();
        run.environment["OI_TEST_CA_BUNDLE"] = m_certificates.authority();
        if (!offset.empty()) {
            run.wrapper = {"faketime", "-f", offset};
            run.environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
        }
        return run;
    }

    void expectRefused(const std::string& offset, const std::string& message) {
        SCOPED_TRACE("clock " + offset);
        InstallerRun run(runWithClock(offset));
        expectRefusedWith(run, message);
    }

    static std::string signedAt(std::int64_t seconds) {
        return "timestamp:" + std::to_string(seconds) + "\tfile:online.dmg";
    }

    static const std::int64_t DAY = 86400;
    const std::int64_t m_now = static_cast<std::int64_t>(std::time(nullptr));
    TestCertificates m_certificates{m_temp, 400};
    RealWebServer m_nginx{WebServerKind::Nginx, m_temp, &m_certificates};
};

// After a verified release, an older one stays refused with the clock a year
// behind or a year ahead.
TEST_F(WrongClock, NoClockSetWrongLetsAnOlderReleaseThrough) {
    const std::string current = package(300000);
    serveSignedOverHttps(current, signedAt(m_now - 10 * DAY));
    {
        InstallerRun run(runWithClock(""));
        expectOpenedWhole(run, current);
    }
    for (const char* offset : {"-365d", "+365d"}) {
        serveSignedOverHttps(package(200000), signedAt(m_now - 300 * DAY));
        expectRefused(offset, OLDER_THAN_VERIFIED);
    }
    EXPECT_EQ(std::to_string(m_now - 10 * DAY) + "\n", readFile(memory()));
}

// With the clock a year ahead, a signature dated far in the future is
// refused for what it is, and one the wrong clock lets through is kept at
// most a day after the server's clock: once the clock is right again, a
// release signed a day later opens.
TEST_F(WrongClock, ASignatureDatedAheadNeverFreezesLaterReleasesForMoreThanADay) {
    serveSignedOverHttps(package(300000), signedAt(9000000000000000000));
    expectRefused("+365d", SIGNED_AHEAD);
    EXPECT_FALSE(pathExists(memory()));

    const std::string ahead = package(250000);
    serveSignedOverHttps(ahead, signedAt(m_now + 200 * DAY));
    {
        InstallerRun run(runWithClock("+365d"));
        expectOpenedWhole(run, ahead);
    }
    const std::int64_t kept = std::stoll(readFile(memory()));
    EXPECT_LE(kept, static_cast<std::int64_t>(std::time(nullptr)) + DAY);
    EXPECT_GE(kept, m_now + DAY);

    const std::string next = package(200000);
    serveSignedOverHttps(next, signedAt(kept + 1));
    InstallerRun run(runWithClock(""));
    expectOpenedWhole(run, next);
}

// The signature is fetched and checked by the worker: the window stays alive
// meanwhile, and closing it ends the run without opening anything.
TEST_F(SignedBuild, WindowStaysResponsiveWhileTheSignatureIsAwaited) {
    const std::string content = package(600000);
    serveSigned(ScriptedResponse::ok(content), ScriptedResponse::silence());
    InstallerRun run(signedOptions());
    const std::string window = screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(m_server.waitForRequests(4, WINDOW_TIMEOUT_MS));
    ASSERT_TRUE(run.running());
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ("", opened());
}

// Nothing unverified is left behind: the incomplete package, which a server
// that takes no ranges cannot complete, is removed.
TEST_F(SignedBuild, IncompletePackageGetsTheIncompleteWarningWithoutASignatureRequest) {
    const std::string content = package(1000000);
    ScriptedResponse cut = ScriptedResponse::ok(content);
    cut.head += "Accept-Ranges: none\r\n";
    cut.sendOnly = 600000;
    serveSigned(cut, ScriptedResponse::ok(signatureOf(content)));
    InstallerRun run(signedOptions());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{INCOMPLETE}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(packagePath()));
    EXPECT_EQ(3u, m_server.requests().size());
}

// The same builds, with TLS servers whose certificates the test authority
// issues; the installer trusts that authority alone.
class OverTls : public SignedBuild {
protected:
    void SetUp() override {
        SignedBuild::SetUp();
        ASSERT_TRUE(m_certificates.made()) << "openssl could not make the certificates";
    }

    InstallerRun::Options tlsOptions() {
        InstallerRun::Options run = signedOptions();
        run.environment["OI_TEST_CA_BUNDLE"] = m_certificates.authority();
        return run;
    }

    // List and query over https from the TLS server.
    InstallerRun::Options updateServerOptions(const TlsFileServer& server) {
        InstallerRun::Options run = tlsOptions();
        run.environment["OI_TEST_UPDATE_SCHEME"] = "https";
        run.environment["OI_TEST_UPDATE_HOST"] = server.hostAndPort();
        return run;
    }

    // Package and signature served by the TLS server; the plain scripted
    // server answers the list and the query with its address.
    std::string serveOver(const TlsFileServer& server, const std::string& content) {
        server.serve("/online.dmg", content);
        server.serve("/online.dmg.minisig", signatureOf(content));
        const std::string address = "https://" + server.hostAndPort() + "/online.dmg";
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                            ScriptedResponse::ok("version=2 url=|" + address + "|\n")});
        return address;
    }

    TestCertificates m_certificates{m_temp};
};

TEST_F(OverTls, HttpsPackageIsDownloadedVerifiedAndOpened) {
    TlsFileServer server(m_temp, m_certificates, "server");
    ASSERT_TRUE(server.started());
    const std::string content = package(1048576);
    serveOver(server, content);
    InstallerRun run(tlsOptions());
    expectOpenedWhole(run, content);
    EXPECT_EQ(
        (std::vector<std::string>{"GET /online.dmg HTTP/1.0", "GET /online.dmg.minisig HTTP/1.0"}),
        server.requestLines());
}

// An http package address that redirects to https (a CDN, say): package and
// signature are fetched from where they were sent.
TEST_F(OverTls, RedirectToHttpsIsFollowed) {
    TlsFileServer server(m_temp, m_certificates, "server");
    ASSERT_TRUE(server.started());
    const std::string content = package(300000);
    const std::string tlsAddress = serveOver(server, content);
    const auto movedTo = [](const std::string& location) {
        ScriptedResponse moved = ScriptedResponse::status(302, "Found");
        moved.head += "Location: " + location + "\r\n";
        return moved;
    };
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                        ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n"),
                        movedTo(tlsAddress), movedTo(tlsAddress + ".minisig")});
    InstallerRun run(tlsOptions());
    expectOpenedWhole(run, content);
    EXPECT_EQ(4u, m_server.requests().size());
    EXPECT_EQ(
        (std::vector<std::string>{"GET /online.dmg HTTP/1.0", "GET /online.dmg.minisig HTTP/1.0"}),
        server.requestLines());
}

// Through a proxy, https goes through a tunnel, inside which the request
// names the path as a direct one does.
TEST_F(OverTls, HttpsThroughAProxyUsesATunnel) {
    TlsFileServer server(m_temp, m_certificates, "server");
    ASSERT_TRUE(server.started());
    RealProxy proxy(ProxyKind::Tinyproxy, m_temp);
    ASSERT_TRUE(proxy.started()) << proxy.output();
    const std::string content = package(300000);
    serveOver(server, content);
    InstallerRun::Options options = tlsOptions();
    options.environment["HTTP_PROXY"] = proxy.hostAndPort();
    InstallerRun run(options);
    expectOpenedWhole(run, content);
    EXPECT_EQ(
        (std::vector<std::string>{"GET /online.dmg HTTP/1.0", "GET /online.dmg.minisig HTTP/1.0"}),
        server.requestLines());
    const std::string log = proxy.log();
    const std::string tunnel = "CONNECT " + server.hostAndPort();
    const size_t first = log.find(tunnel);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(tunnel, first + 1)) << log;  // the signature's tunnel
}

TEST_F(OverTls, CertificateForAnotherHostIsADownloadError) {
    TlsFileServer server(m_temp, m_certificates, "otherhost");
    ASSERT_TRUE(server.started());
    serveOver(server, package(300000));
    InstallerRun run(tlsOptions());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{DOWNLOAD_ERROR}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_TRUE(server.requestLines().empty());  // nothing was asked of it
}

TEST_F(OverTls, ListAndQueryComeOverHttpsWhenTheBuildSaysSo) {
    TlsFileServer server(m_temp, m_certificates, "server");
    ASSERT_TRUE(server.started());
    const std::string content = package(300000);
    const std::string address = serveOver(server, content);
    server.serve(LIST_PATH, CORVANE_LIST);
    server.serve("/index.html", "version=2 url=|" + address + "|\n");  // the query's path is "/"
    InstallerRun run(updateServerOptions(server));
    expectOpenedWhole(run, content);
    const std::vector<std::string> requests = server.requestLines();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("GET /onlineinstaller_list HTTP/1.0", requests[0]);
    EXPECT_EQ(0u, requests[1].find("GET /?a=OnlineInstaller-Master&")) << requests[1];
    EXPECT_TRUE(m_server.requests().empty());
}

// An installer that asks over https never fetches a package or its signature
// in clear: an answer naming an http package is refused before any request,
// and standard error names the address.
TEST_F(OverTls, PlainHttpPackageIsNeverFetchedByAnHttpsBuild) {
    TlsFileServer server(m_temp, m_certificates, "server");
    ASSERT_TRUE(server.started());
    server.serve(LIST_PATH, CORVANE_LIST);
    const std::string plain = "http://" + m_server.hostAndPort() + "/online.dmg";
    server.serve("/index.html", "version=2 url=|" + plain + "|\n");
    InstallerRun run(updateServerOptions(server));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{INCOMPLETE}, run.messages());
    EXPECT_TRUE(m_server.requests().empty()) << "the package was asked for in clear";
    EXPECT_NE(std::string::npos,
              run.standardError().find(plain + " is not one the installer takes: https"))
        << run.standardError();
}

// Over https a list cut short is no list: the server-connection message.
TEST_F(OverTls, ListCutShortIsAServerProblem) {
    m_server.setScript({[] {
        ScriptedResponse cut = ScriptedResponse::ok(std::string(CORVANE_LIST) + "#VID=1&PID=2");
        cut.sendOnly = std::string(CORVANE_LIST).size();
        return cut;
    }()});
    const TlsRelay relay(m_certificates, "server", m_server.port(), m_temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    InstallerRun::Options options = tlsOptions();
    options.environment["OI_TEST_UPDATE_SCHEME"] = "https";
    options.environment["OI_TEST_UPDATE_HOST"] = relay.hostAndPort();
    InstallerRun run(options);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT)},
              run.messages());
    EXPECT_EQ(1u, m_server.requests().size());
}

TEST_F(OverTls, UntrustedCertificateOnTheListIsAServerProblem) {
    TlsFileServer server(m_temp, m_certificates, "untrusted");
    ASSERT_TRUE(server.started());
    server.serve(LIST_PATH, CORVANE_LIST);
    InstallerRun run(updateServerOptions(server));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT)},
              run.messages());
    EXPECT_TRUE(server.requestLines().empty());
}

}  // namespace
