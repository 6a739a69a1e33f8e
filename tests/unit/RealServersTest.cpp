// The download against the web servers and proxies that vendors and their
// users run (Debian's packages, none written here): whole, through a cut
// within the run, across a run killed half-way, and through an outage behind
// a proxy.
#include "BuildSettings.h"
#include "ChildProcess.h"
#include "CuttingRelay.h"
#include "DownloadWorker.h"
#include "InstallerRun.h"
#include "Minisign.h"
#include "ProxySetting.h"
#include "RealServers.h"
#include "ScriptedHttpServer.h"
#include "SupportLog.h"
#include "TempDirectory.h"
#include "TlsFileServer.h"
#include "WorkerEvents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

const int WAIT_MS = 120000;
const std::string WHOLE = "END:whole";
const std::string NO_RANGE = "200 -";
const std::string RANGE_ANSWER = "206 bytes=";

std::string package() {
    std::string text(2000000, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + (i * 13 + i / 4096) % 26);
    }
    return text;
}
const std::string PACKAGE = package();
const std::vector<std::string> PACKAGE_EVENTS = {"SIZE:2000000", "DOWNLOAD:524288",
                                                 "DOWNLOAD:1048576", "DOWNLOAD:1572864", WHOLE};

std::vector<std::string> withoutReconnecting(std::vector<std::string> events) {
    events.erase(std::remove_if(events.begin(), events.end(), isReconnecting), events.end());
    return events;
}

// The offset that a "206 bytes=N-" line asked for; -1 for any other line.
long rangeStart(const std::string& line) {
    return line.rfind(RANGE_ANSWER, 0) == 0 ? std::atol(line.c_str() + RANGE_ANSWER.size()) : -1;
}

// One test's folder, certificates and worker runs.
class AgainstRealParts : public ::testing::Test {
protected:
    std::string packagePath() const { return m_temp.file("online.dmg"); }
    std::string partialPath() const { return packagePath() + ".part"; }

    DownloadOptions options(bool tls, const std::string& proxy = std::string()) const {
        DownloadOptions options(buildSettings());
        options.pauseMicroseconds = 0;
        options.resumptionPauseMicroseconds = 200000;
        if (tls) {
            options.http.ownAuthorities = true;
            options.http.caBundle = readFile(m_certificates.authority());
        }
        if (!proxy.empty()) {
            options.http.proxy = proxyFromSetting(proxy);
        }
        return options;
    }

    // Runs one worker to its last event.
    std::vector<std::string> download(const std::string& url, const DownloadOptions& options) {
        WorkerEvents events;
        MyWorkerThread* worker = new MyWorkerThread(&events, url, packagePath(), options);
        EXPECT_EQ(wxTHREAD_NO_ERROR, worker->Run());
        EXPECT_TRUE(events.waitForLast(WAIT_MS)) << url;
        return events.sequence();
    }

    // A run of the worker in a process of its own, slowed by a second after
    // each pass, killed once half the package has arrived: it leaves a
    // partial with its record, as a run that the user's machine ended does.
    void killHalfWay(const std::string& url, bool tls, const std::string& proxy = std::string()) {
        ChildProcess run;
        run.command = {OI_FETCH_PACKAGE, url, packagePath(), "1000000"};
        if (tls) {
            run.environment["OI_TEST_CA_BUNDLE"] = m_certificates.authority();
        }
        run.environment["HTTP_PROXY"] = proxy;  // empty: none
        run.outputPath = "/dev/null";
        const pid_t pid = startChild(run);
        struct stat info {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((::stat(partialPath().c_str(), &info) != 0 || info.st_size < 1048576) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_GE(info.st_size, 1048576) << "the first run never got half-way";
        ASSERT_LT(info.st_size, 2000000) << "the first run was not killed half-way";
        ASSERT_TRUE(pathExists(packagePath() + ".part.record"));
    }

    void expectWholePackage(const std::vector<std::string>& events) {
        EXPECT_EQ(PACKAGE_EVENTS, withoutReconnecting(events));
        EXPECT_TRUE(readFile(packagePath()) == PACKAGE)
            << "the package differs from what was served";
    }

    TempDirectory m_temp{"oi-real-servers"};
    TestCertificates m_certificates{m_temp};
};

struct ServerCase {
    const char* name;
    WebServerKind kind;
    bool tls;
};

const ServerCase SERVER_CASES[] = {
    {"apache2", WebServerKind::Apache, false},    {"apache2_tls", WebServerKind::Apache, true},
    {"lighttpd", WebServerKind::Lighttpd, false}, {"lighttpd_tls", WebServerKind::Lighttpd, true},
    {"caddy", WebServerKind::Caddy, false},       {"caddy_tls", WebServerKind::Caddy, true},
    {"nginx", WebServerKind::Nginx, false},       {"nginx_tls", WebServerKind::Nginx, true},
};

class RealServer : public AgainstRealParts, public ::testing::WithParamInterface<ServerCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_certificates.made());
        m_server = std::make_unique<RealWebServer>(GetParam().kind, m_temp,
                                                   GetParam().tls ? &m_certificates : nullptr);
        ASSERT_TRUE(m_server->started()) << m_server->name() << " did not start:\n"
                                         << m_server->output();
        m_server->serve("/online.dmg", PACKAGE);
    }
    bool tls() const { return GetParam().tls; }
    // The address through a relay in front of the server, the host the same.
    std::string relayed(const CuttingRelay& relay) const {
        return m_server->scheme() + "://" + relay.hostAndPort() + "/online.dmg";
    }

    std::unique_ptr<RealWebServer> m_server;
};

TEST_P(RealServer, DeliversTheWholePackage) {
    expectWholePackage(download(m_server->address("/online.dmg"), options(tls())));
    EXPECT_EQ(std::vector<std::string>{NO_RANGE}, m_server->requests(1));
}

// The network cuts the first answer: the rest is asked for, and comes.
TEST_P(RealServer, ResumesACutWithinTheRun) {
    CuttingRelay relay(std::to_string(m_server->port()), 700000, m_temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    expectWholePackage(download(relayed(relay), options(tls())));
    const std::vector<std::string> requests = m_server->requests(2);
    ASSERT_EQ(2u, requests.size()) << m_server->output();
    EXPECT_EQ(NO_RANGE, requests[0]);
    EXPECT_GT(rangeStart(requests[1]), 600000) << requests[1];
}

// A run killed half-way: the next fetches only the rest.
TEST_P(RealServer, ContinuesARunKilledHalfWay) {
    ASSERT_NO_FATAL_FAILURE(killHalfWay(m_server->address("/online.dmg"), tls()));
    const std::vector<std::string> events =
        download(m_server->address("/online.dmg"), options(tls()));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(WHOLE, events.back());
    EXPECT_TRUE(readFile(packagePath()) == PACKAGE) << "the package differs from what was served";
    const std::vector<std::string> requests = m_server->requests(2);
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(NO_RANGE, requests[0]);
    EXPECT_GE(rangeStart(requests[1]), 1048576 - RESUMPTION_OVERLAP_BYTES) << requests[1];
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::ValuesIn(SERVER_CASES),
                         [](const ::testing::TestParamInfo<ServerCase>& info) {
                             return std::string(info.param.name);
                         });

// A signed release, signed with a key of the test's: the package's
// signature beside it on the server, and the builds that trust the key.
class SignedRelease {
public:
    explicit SignedRelease(const TempDirectory& temp) : m_key(temp.path(), "release") {
        ::mkdir(temp.file("signing").c_str(), 0700);
        const std::string file = temp.file("signing/online.dmg");
        writeFile(file, PACKAGE);
        m_signed = m_key.made() && m_key.sign(file, file + ".minisig");
        m_signature = readFile(file + ".minisig");
    }
    bool made() const { return m_signed; }
    const std::string& signature() const { return m_signature; }
    DownloadOptions build(DownloadOptions options) const {
        options.publicKey = m_key.publicKeyLine();
        return options;
    }

private:
    MinisignKey m_key;
    bool m_signed = false;
    std::string m_signature;
};

// A server set up so, serving the release's package and its signature; the
// head of what it answers to a plain request, as curl gets it.
std::unique_ptr<RealWebServer> serverOf(WebServerKind kind, ServerSetup setup,
                                        const TempDirectory& temp, const SignedRelease& release) {
    auto server = std::make_unique<RealWebServer>(kind, temp, nullptr, setup);
    if (server->started()) {
        server->serve("/online.dmg", PACKAGE);
        server->serve("/online.dmg.minisig", release.signature());
    }
    return server;
}
std::string headOf(const std::string& address) {
    return runCommand("curl -s --http1.0 -D - -o /dev/null " + address);
}

// Apache sending the package from a CGI program, which names no length:
// HTTP/1.0 ends the body with the connection. The unsigned build cannot tell
// it whole; the signed build's signature shows it is.
TEST_F(AgainstRealParts, ApacheCgiWithoutLengthIsWholeWhereTheSignatureSaysSo) {
    const SignedRelease release(m_temp);
    ASSERT_TRUE(release.made());
    const auto server =
        serverOf(WebServerKind::Apache, ServerSetup::CgiWithoutLength, m_temp, release);
    const RealWebServer& apache = *server;
    ASSERT_TRUE(apache.started()) << apache.output();
    const std::string head = headOf(apache.packageAddress());
    ASSERT_NE(std::string::npos, head.find(" 200 ")) << head << apache.output();
    ASSERT_EQ(std::string::npos, head.find("Content-Length")) << head;
    for (const bool isSigned : {false, true}) {
        const DownloadOptions build = isSigned ? release.build(options(false)) : options(false);
        const std::vector<std::string> events = download(apache.packageAddress(), build);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("SIZE:-1", events.front());
        EXPECT_EQ(isSigned ? WHOLE : "END:incomplete", events.back()) << "signed: " << isSigned;
        EXPECT_EQ(isSigned, pathExists(packagePath()));
        if (isSigned) {
            EXPECT_TRUE(readFile(packagePath()) == PACKAGE);
        }
    }
}

// lighttpd without a MIME mapping names no validator (neither ETag nor
// Last-Modified): a signed build resumes a cut within the run all the same,
// the signature judging the joined file.
TEST_F(AgainstRealParts, LighttpdWithoutValidatorIsResumedWithinTheRunInASignedBuild) {
    const SignedRelease release(m_temp);
    ASSERT_TRUE(release.made());
    const auto server =
        serverOf(WebServerKind::Lighttpd, ServerSetup::WithoutValidator, m_temp, release);
    const RealWebServer& lighttpd = *server;
    ASSERT_TRUE(lighttpd.started()) << lighttpd.output();
    const std::string head = headOf(lighttpd.packageAddress());
    ASSERT_NE(std::string::npos, head.find(" 200 ")) << head;
    ASSERT_EQ(std::string::npos, head.find("ETag")) << head;
    ASSERT_EQ(std::string::npos, head.find("Last-Modified")) << head;
    CuttingRelay relay(std::to_string(lighttpd.port()), 700000, m_temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    const std::string address = "http://" + relay.hostAndPort() + "/online.dmg";
    expectWholePackage(download(address, release.build(options(false))));
    const std::vector<std::string> requests = lighttpd.requests(4);
    ASSERT_EQ(4u, requests.size()) << "curl's, the package, its rest and the signature";
    EXPECT_EQ(NO_RANGE, requests[1]);
    EXPECT_GT(rangeStart(requests[2]), 600000) << requests[2];
}

// nginx as an administrator sets it up to send precompressed files
// (gzip_static always): the package goes out coded as gzip although the
// request asks for no coding. Both builds get the vendor's bytes; a signed
// build verifies them.
TEST_F(AgainstRealParts, NginxThatCodesThePackageUnaskedDeliversTheVendorsBytes) {
    const SignedRelease release(m_temp);
    ASSERT_TRUE(release.made());
    const auto server =
        serverOf(WebServerKind::Nginx, ServerSetup::GzipStaticAlways, m_temp, release);
    const RealWebServer& nginx = *server;
    ASSERT_TRUE(nginx.started()) << nginx.output();
    const std::string head = headOf(nginx.packageAddress());
    ASSERT_NE(std::string::npos, head.find("Content-Encoding: gzip")) << head;
    for (const bool isSigned : {false, true}) {
        const DownloadOptions build = isSigned ? release.build(options(false)) : options(false);
        const std::vector<std::string> events = download(nginx.address("/online.dmg"), build);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("SIZE:-1", events.front());  // the package's own size is not said
        EXPECT_EQ(WHOLE, events.back()) << "signed: " << isSigned;
        EXPECT_TRUE(readFile(packagePath()) == PACKAGE) << "signed: " << isSigned;
        ::unlink(packagePath().c_str());
    }
}

// nginx's ETag is the file's time and size: a package replaced by another of
// the same size and time while a transfer is cut keeps it. The resumption
// asks again for the bytes before the cut, finds them changed, joins nothing
// and fetches the new file afresh, whole, in the same run.
TEST_F(AgainstRealParts, FileReplacedUnderTheSameValidatorIsNeverJoined) {
    RealWebServer nginx(WebServerKind::Nginx, m_temp);
    ASSERT_TRUE(nginx.started()) << nginx.output();
    nginx.serve("/online.dmg", PACKAGE);
    std::string other = PACKAGE;
    for (char& c : other) c = static_cast<char>(c + 1);
    RelayCuts cuts;
    cuts.outageSeconds = 4;  // the cut connection, then a while without any
    CuttingRelay relay(std::to_string(nginx.port()), 700000, m_temp.file("relay.port"), cuts);
    ASSERT_TRUE(relay.started());
    // Once the first pass is written, while nginx still sends the first file
    // from the one it opened: the other under the same name, size and time.
    std::thread replace([&] {
        struct stat info {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((::stat(partialPath().c_str(), &info) != 0 || info.st_size < 524288) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string served = nginx.servedFile("/online.dmg");
        struct stat before {};
        ::stat(served.c_str(), &before);
        writeFile(served + ".new", other);
        ::chmod((served + ".new").c_str(), 0644);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, (served + ".new").c_str(), times, 0);
        ::rename((served + ".new").c_str(), served.c_str());
    });
    const std::vector<std::string> events =
        download("http://" + relay.hostAndPort() + "/online.dmg", options(false));
    replace.join();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(WHOLE, events.back());
    EXPECT_TRUE(readFile(packagePath()) == other) << "not the new file alone";
    const std::vector<std::string> requests = nginx.requests(3);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(NO_RANGE, requests[0]);
    EXPECT_GT(rangeStart(requests[1]), 500000) << requests[1];
    EXPECT_EQ(NO_RANGE, requests[2]) << "afresh, whole";
}

// Two real servers as the package's sources: nginx named first, caddy as its
// mirror, each serving its own copy (their validators differ). The first
// source down, failing at the start (the file missing) or cut in the middle
// and then unreachable for longer than a source is given: the mirror serves.
// What nginx sent is continued at caddy only in a signed build, where the
// signature judges the joined file; an unsigned build takes caddy's whole
// file, as nothing shows that the two copies are one file.
TEST_F(AgainstRealParts, MirrorServesWhenTheFirstSourceFails) {
    ASSERT_TRUE(m_certificates.made());
    RealWebServer nginx(WebServerKind::Nginx, m_temp);
    RealWebServer caddy(WebServerKind::Caddy, m_temp);
    ASSERT_TRUE(nginx.started()) << nginx.output();
    ASSERT_TRUE(caddy.started()) << caddy.output();
    const SignedRelease release(m_temp);
    ASSERT_TRUE(release.made());
    caddy.serve("/online.dmg", PACKAGE);
    caddy.serve("/online.dmg.minisig", release.signature());
    const std::string down = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/online.dmg";
    enum class First { Down, Failing, Cut };
    const struct {
        const char* name;
        First first;
        bool isSigned;
        // How caddy's log shows its first answer: a whole file (200) asked for
        // whole, or for the rest held to nginx's validator, or the rest (206).
        const char* caddyAnswer;
    } cases[] = {
        {"down", First::Down, false, "200 -"},
        {"failing_at_the_start", First::Failing, true, "200 -"},
        {"cut_unsigned", First::Cut, false, "200 bytes="},
        {"cut_signed", First::Cut, true, "206 bytes="},
    };
    std::size_t caddyRequests = 0;
    for (const auto& c : cases) {
        ::unlink(packagePath().c_str());
        ::unlink(partialPath().c_str());
        ::unlink((partialPath() + ".record").c_str());
        if (c.first == First::Failing) {
            ::unlink(nginx.servedFile("/online.dmg").c_str());
        } else {
            nginx.serve("/online.dmg", PACKAGE);
            nginx.serve("/online.dmg.minisig", release.signature());
        }
        RelayCuts cuts;
        cuts.outageSeconds = 8;
        CuttingRelay relay(std::to_string(nginx.port()), 700000,
                           m_temp.file(std::string(c.name) + ".port"), cuts);
        ASSERT_TRUE(relay.started());
        const std::string first = c.first == First::Down ? down
                                  : c.first == First::Cut
                                      ? "http://" + relay.hostAndPort() + "/online.dmg"
                                      : nginx.address("/online.dmg");
        DownloadOptions build = c.isSigned ? release.build(options(false)) : options(false);
        build.mostTimeWithoutProgress = std::chrono::seconds(2);  // a source is left quickly
        build.mirrors = {caddy.address("/online.dmg")};
        const std::vector<std::string> events = download(first, build);
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(WHOLE, events.back()) << c.name;
        EXPECT_TRUE(readFile(packagePath()) == PACKAGE) << c.name;
        // The package from caddy, and in a signed build its signature.
        const std::size_t asked = c.isSigned ? 2 : 1;
        const std::vector<std::string> requests = caddy.requests(caddyRequests + asked);
        ASSERT_EQ(caddyRequests + asked, requests.size()) << c.name;
        const std::string& answered = requests[caddyRequests];
        EXPECT_EQ(0u, answered.rfind(c.caddyAnswer, 0)) << c.name << ": " << answered;
        if (std::string(c.caddyAnswer) == "206 bytes=") {
            EXPECT_GT(rangeStart(answered), 600000) << answered;
        }
        caddyRequests = requests.size();
    }
}

struct ProxyCase {
    const char* name;
    ProxyKind kind;
    bool tls;  // the origin over TLS, reached through a tunnel (CONNECT)
};

const ProxyCase PROXY_CASES[] = {
    {"squid", ProxyKind::Squid, false},
    {"squid_connect", ProxyKind::Squid, true},
    {"squid_with_password", ProxyKind::SquidWithPassword, false},
    {"squid_with_password_connect", ProxyKind::SquidWithPassword, true},
    {"tinyproxy", ProxyKind::Tinyproxy, false},
    {"tinyproxy_connect", ProxyKind::Tinyproxy, true},
};

// Apache with Debian's TLS settings as the origin behind each proxy.
class RealProxyServer : public AgainstRealParts, public ::testing::WithParamInterface<ProxyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_certificates.made());
        m_origin = std::make_unique<RealWebServer>(WebServerKind::Apache, m_temp,
                                                   tls() ? &m_certificates : nullptr);
        ASSERT_TRUE(m_origin->started()) << m_origin->output();
        m_origin->serve("/online.dmg", PACKAGE);
        m_proxy = std::make_unique<RealProxy>(GetParam().kind, m_temp);
        ASSERT_TRUE(m_proxy->started()) << m_proxy->name() << " did not start:\n"
                                        << m_proxy->output();
    }
    bool tls() const { return GetParam().tls; }
    // The proxy's setting, its host and port those of a relay in front of it.
    std::string relayedSetting(const CuttingRelay& relay) const {
        std::string setting = m_proxy->setting();
        return setting.replace(setting.find(m_proxy->hostAndPort()), m_proxy->hostAndPort().size(),
                               relay.hostAndPort());
    }

    std::unique_ptr<RealWebServer> m_origin;
    std::unique_ptr<RealProxy> m_proxy;
};

TEST_P(RealProxyServer, CarriesTheWholePackage) {
    expectWholePackage(
        download(m_origin->address("/online.dmg"), options(tls(), m_proxy->setting())));
    EXPECT_EQ(std::vector<std::string>{NO_RANGE}, m_origin->requests(1));
    EXPECT_NE(std::string::npos,
              m_proxy->log().find(tls() ? "CONNECT" : m_origin->address("/online.dmg")))
        << m_proxy->log();
}

// The connection to the proxy is cut: the rest is asked for through it.
TEST_P(RealProxyServer, ResumesACutWithinTheRun) {
    CuttingRelay relay(std::to_string(m_proxy->port()), 700000, m_temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    expectWholePackage(
        download(m_origin->address("/online.dmg"), options(tls(), relayedSetting(relay))));
    const std::vector<std::string> requests = m_origin->requests(2);
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(NO_RANGE, requests[0]);
    EXPECT_GT(rangeStart(requests[1]), 500000) << requests[1];
}

TEST_P(RealProxyServer, ContinuesARunKilledHalfWay) {
    ASSERT_NO_FATAL_FAILURE(
        killHalfWay(m_origin->address("/online.dmg"), tls(), m_proxy->setting()));
    const std::vector<std::string> events =
        download(m_origin->address("/online.dmg"), options(tls(), m_proxy->setting()));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(WHOLE, events.back());
    EXPECT_TRUE(readFile(packagePath()) == PACKAGE);
    const std::vector<std::string> requests = m_origin->requests(2);
    ASSERT_EQ(2u, requests.size());
    EXPECT_GE(rangeStart(requests[1]), 1048576 - RESUMPTION_OVERLAP_BYTES) << requests[1];
}

// The proxy cannot reach the server for a while (squid answers 503,
// tinyproxy 500, or the tunnel fails): the installer says it is
// reconnecting and rides it out.
TEST_P(RealProxyServer, RidesOutAnOutageBehindIt) {
    // The proxy reaches the origin only through a relay that cuts the first
    // answer and then refuses connections for four seconds.
    CuttingRelay relay(std::to_string(m_origin->port()), 700000, m_temp.file("relay.port"),
                       {false, false, 4});
    ASSERT_TRUE(relay.started());
    const std::string url = m_origin->scheme() + "://" + relay.hostAndPort() + "/online.dmg";
    DownloadOptions quick = options(tls(), m_proxy->setting());
    const std::vector<std::string> events = download(url, quick);
    expectWholePackage(events);
    EXPECT_GE(std::count_if(events.begin(), events.end(), isReconnecting), 1) << m_proxy->log();
}

INSTANTIATE_TEST_SUITE_P(Proxies, RealProxyServer, ::testing::ValuesIn(PROXY_CASES),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) {
                             return std::string(info.param.name);
                         });

// Credentials that squid does not take: the log says that the proxy refused
// them, and never shows them.
TEST_F(AgainstRealParts, ProxyThatRefusesItsCredentialsIsSaidSo) {
    RealWebServer origin(WebServerKind::Apache, m_temp);
    ASSERT_TRUE(origin.started()) << origin.output();
    origin.serve("/online.dmg", PACKAGE);
    RealProxy squid(ProxyKind::SquidWithPassword, m_temp);
    ASSERT_TRUE(squid.started()) << squid.output();
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    const std::vector<std::string> events =
        download(origin.address("/online.dmg"),
                 options(false, std::string(PROXY_USER) + ":wrong-s3cret@" + squid.hostAndPort()));
    closeSupportLog();
    EXPECT_EQ(std::vector<std::string>{"ERROR:download-failed"}, events);
    const std::string text = readFile(log);
    EXPECT_NE(std::string::npos, text.find("HTTP status 407: the proxy refused its credentials"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("wrong-s3cret")) << text;
}

}  // namespace
