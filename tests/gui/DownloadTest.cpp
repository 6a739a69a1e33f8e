// The installer end to end: device check, query, download, check and hand-over.
#include "GuiTestSupport.h"
#include "RealServers.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const char* const WINDOW_TITLE = "Corvane Driver Installer";

// Once the package is whole the window says so, the gauge full, and a
// screen reader hears it from the gauge's name; it stays until the open
// command has started (here one that waits for the test).
TEST_F(EndToEnd, FinishedStateIsSeenAndSpokenUntilThePackageOpens) {
    m_readByScreenReader = true;
    const std::string content = package(1048576);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    const std::string gate = m_temp.file("open.gate");
    options.environment["OI_TEST_OPEN_GATE"] = gate;
    InstallerRun run(options);
    const std::string finished = "Download complete. Opening the installer...";
    // Full (a gauge's value reads from 0 to 1), focused, named so.
    const std::string tree = screen::waitForAccessible(
        "progress bar|" + finished + "||1|showing,focused,focusable", 60000);
    ASSERT_FALSE(tree.empty()) << screen::accessibleTree();
    EXPECT_NE(std::string::npos, tree.find("label|" + finished + "|")) << tree;
    // Still there once the open command has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(openRecord()).find("ARG:" + packagePath()) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(std::string::npos, readFile(openRecord()).find("ARG:" + packagePath()));
    EXPECT_NE(std::string::npos, screen::accessibleTree().find("label|" + finished + "|"));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, 0);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(screen::screenshot(m_temp.file("finished.png")));
    writeFile(gate, "");
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
    EXPECT_TRUE(run.messages().empty());
    EXPECT_TRUE(readFile(packagePath()) == content);
}

// A build without a signing key asks for no signature: three requests.
TEST_F(EndToEnd, CompletePackageIsOpenedOnce) {
    const std::string content = package(1048576);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun run(recordingOptions(m_temp.path()));
    expectOpenedWhole(run, content);
    ASSERT_EQ(3u, m_server.requests().size());
    EXPECT_EQ(0u, m_server.requests()[2].find("GET /files/online.dmg HTTP/1.0\r\n"));
}

// A Linux release: the query names the system, the answer a ".deb", which is
// saved under the build's file name (an earlier one removed first) and opened.
TEST_F(EndToEnd, LinuxReleaseFetchesAndOpensALinuxPackage) {
    const std::string content = package(600000);
    const std::string saved = m_temp.file("online.deb");
    writeFile(saved, "left by an earlier run");
    const std::string address = "http://" + m_server.hostAndPort() + "/linux/online.deb";
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                        ScriptedResponse::ok("version=2 url=|" + address + "|\n"),
                        ScriptedResponse::ok(content)});
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.environment["OI_TEST_UPDATE_OS"] = "linux";
    options.environment["OI_TEST_PACKAGE_FILE_NAME"] = "online.deb";
    InstallerRun run(options);
    EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ("ARG:" + saved + "\n", opened());
    EXPECT_TRUE(readFile(saved) == content) << "the package differs from what was served";
    EXPECT_FALSE(pathExists(packagePath()));
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_NE(std::string::npos, requests[1].find("&o=linux&tz=UTC+")) << requests[1];
    EXPECT_EQ(0u, requests[2].find("GET /linux/online.deb HTTP/1.0\r\n")) << requests[2];
}

TEST_F(EndToEnd, RedirectedPackageIsFetchedFromWhereItWasSentAndOpened) {
    const std::string content = package(300000);
    ScriptedResponse moved = ScriptedResponse::status(302, "Found", "<html>moved</html>");
    moved.head += "Location: /cdn/online.dmg\r\n";
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                        ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n"), moved,
                        ScriptedResponse::ok(content)});
    InstallerRun run(recordingOptions(m_temp.path()));
    expectOpenedWhole(run, content);
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(4u, requests.size());
    const std::string rest =
        " HTTP/1.0\r\nHost: " + m_server.hostAndPort() + "\r\nUser-Agent: wxWidgets 2.x\r\n\r\n";
    EXPECT_EQ("GET /files/online.dmg" + rest, requests[2]);
    EXPECT_EQ("GET /cdn/online.dmg" + rest, requests[3]);
}

// A build that names itself: the query's "b=" and every request's User-Agent
// say what the build was given, and nothing else changes.
TEST_F(EndToEnd, BuildThatNamesItselfSaysSoInEveryRequest) {
    const std::string content = package(300000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.environment["OI_TEST_UPDATE_QUERY_BUILD"] = "001.002.000.000";
    options.environment["OI_TEST_HTTP_USER_AGENT"] = "Corvane Online Installer/1.2.0";
    InstallerRun run(options);
    expectOpenedWhole(run, content);
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    const std::string rest = " HTTP/1.0\r\nHost: " + m_server.hostAndPort() +
                             "\r\nUser-Agent: Corvane Online Installer/1.2.0\r\n\r\n";
    EXPECT_EQ("GET /onlineinstaller_list" + rest, requests[0]);
    EXPECT_EQ(0u, requests[1].find("GET /?a=OnlineInstaller-Master&b=001.002.000.000&o=mac&tz=UTC"))
        << requests[1];
    EXPECT_NE(std::string::npos, requests[1].find(rest)) << requests[1];
    EXPECT_EQ("GET /files/online.dmg" + rest, requests[2]);
}

// Downloads that end without a package to open: one warning, nothing opened.
struct UnopenedCase {
    const char* name;
    ScriptedResponse packageAnswer;
    bool fileStays;  // a partial stays beside where the package would be
};

// A partial that no run could continue (no validator, no length) goes.
const UnopenedCase UNOPENED_CASES[] = {
    {"announced_size_0", ScriptedResponse::ok(""), false},
    {"nothing_received_without_size", ScriptedResponse::ok("", false), false},
    {"size_beyond_2_gib",
     ScriptedResponse::unending("HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\n",
                                [](std::size_t) { return std::string(65536, 'x'); }),
     false},
};

class UnopenedPackage : public EndToEnd, public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(UnopenedPackage, GetsTheIncompleteDownloadWarning) {
    serve(packageAddress(), GetParam().packageAnswer);
    InstallerRun run(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{INCOMPLETE}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_EQ(GetParam().fileStays, pathExists(partialPath()));
    EXPECT_FALSE(pathExists(packagePath())) << "only a whole package takes its name";
}

INSTANTIATE_TEST_SUITE_P(Answers, UnopenedPackage, ::testing::ValuesIn(UNOPENED_CASES),
                         [](const ::testing::TestParamInfo<UnopenedCase>& info) {
                             return std::string(info.param.name);
                         });

// The answer names a mirror after the package's address, which is down: the
// package comes from the mirror and is opened, and standard error says
// which source failed and which one served.
TEST_F(EndToEnd, MirrorServesWhenTheAddressIsDown) {
    const std::string content = package(300000);
    const std::string down = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/online.dmg";
    const std::string mirror = "http://" + m_server.hostAndPort() + "/mirror/online.dmg";
    m_server.setScript(
        {ScriptedResponse::ok(CORVANE_LIST),
         ScriptedResponse::ok("version=2 url=|" + down + "| mirror=|" + mirror + "|\n"),
         ScriptedResponse::ok(content)});
    InstallerRun run(recordingOptions(m_temp.path()));
    expectOpenedWhole(run, content);
    EXPECT_NE(std::string::npos, run.standardError().find("the package source " + down + " failed"))
        << run.standardError();
    EXPECT_NE(std::string::npos,
              run.standardError().find("the package came from source 2 of 2, " + mirror))
        << run.standardError();
    ASSERT_EQ(3u, m_server.requests().size());
    EXPECT_EQ(0u, m_server.requests()[2].find("GET /mirror/online.dmg HTTP/1.0\r\n"));
}

// A package in a coding the installer cannot decode is never saved or
// opened: the box names the coding, the log what the server sent.
TEST_F(EndToEnd, PackageInACodingThatCannotBeDecodedIsNamed) {
    ScriptedResponse coded = ScriptedResponse::ok(package(300000));
    coded.head += "Content-Encoding: compress\r\n";
    serve(packageAddress(), coded);
    InstallerRun run(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(
                  "Warning", WARNING_STYLE,
                  "The server sent the Corvane driver in a form that this installer cannot "
                  "read (compress), so nothing was saved.\nPlease run the installer again "
                  "later; if this happens again, contact Corvane support.")},
              run.messages());
    EXPECT_NE(std::string::npos,
              run.standardError().find("sends the package coded as \"compress\" "
                                       "(Content-Encoding), which this installer cannot decode"))
        << run.standardError();
    EXPECT_EQ("", opened());
    EXPECT_FALSE(pathExists(packagePath()));
    EXPECT_FALSE(pathExists(partialPath()));
}

TEST_F(EndToEnd, OpenCommandThatFailsIsReportedAndTheFileStays) {
    const std::string content = package(300000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.environment["OI_TEST_OPEN_STATUS"] = "3";  // xdg-open: no program for the file
    InstallerRun run(options);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(
                  "Warning", WARNING_STYLE,
                  "The Corvane driver was downloaded to " + packagePath() +
                      ", but it could not be opened.\nPlease open it from there to install it.")},
              run.messages());
    EXPECT_EQ("ARG:" + packagePath() + "\n", opened());
    EXPECT_TRUE(readFile(packagePath()) == content);
}

TEST_F(EndToEnd, ThreadThatCannotStartGivesTheDownloadError) {
    serve(packageAddress(), ScriptedResponse::ok(package(1000)));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    // Behind umockdev's own preloaded library.
    options.wrapper = {"sh", "-c", "LD_PRELOAD=\"$LD_PRELOAD $0\" exec \"$@\"",
                       OI_NO_TOOLKIT_THREADS};
    InstallerRun run(options);
    ASSERT_TRUE(answer("Warning", "Return")) << run.standardError();
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{DOWNLOAD_ERROR}, run.messages());
    EXPECT_NE(std::string::npos, run.standardError().find("Can't start thread!"));
    EXPECT_EQ(2u, m_server.requests().size());
    EXPECT_EQ("", opened());
}

TEST_F(EndToEnd, LocaleThatIsNotInstalledChangesNothing) {
    const char* const missingLocale = "xx_XX.UTF-8";
    ASSERT_EQ(std::string::npos, runCommand("locale -a").find("xx_XX")) << "installed here";
    writeFile(packagePath(), "stale");
    const std::string content = package(1000000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.environment["LANG"] = missingLocale;
    run.environment["LC_ALL"] = missingLocale;
    InstallerRun installer(run);
    expectOpenedWhole(installer, content);
}

// What a proxy receives for address: the whole address, the origin as Host.
std::string proxyRequest(const std::string& address, const std::string& host,
                         const std::string& extraHeaders = std::string()) {
    return "GET " + address + " HTTP/1.0\r\nHost: " + host + "\r\n" + extraHeaders +
           "User-Agent: wxWidgets 2.x\r\n\r\n";
}

TEST_F(EndToEnd, EveryRequestGoesThroughTheProxy) {
    ScriptedHttpServer proxy;
    const std::string origin = m_server.hostAndPort();
    proxy.setScript({ScriptedResponse::ok(CORVANE_LIST),
                     ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n"),
                     ScriptedResponse::ok(package(1000))});
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.environment["HTTP_PROXY"] = "http://" + proxy.hostAndPort();
    InstallerRun installer(run);
    EXPECT_EQ(0, installer.waitForExit(30000));
    EXPECT_EQ("ARG:" + packagePath() + "\n", opened());
    EXPECT_TRUE(m_server.requests().empty());
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(proxyRequest("http://" + origin + "/onlineinstaller_list", origin), requests[0]);
    EXPECT_EQ(0u, requests[1].find("GET http://" + origin + "/?a=OnlineInstaller-Master&"));
    EXPECT_EQ(proxyRequest(packageAddress(), origin), requests[2]);
}

TEST_F(EndToEnd, ProxyCredentialsGoToTheProxyAlone) {
    ScriptedHttpServer proxy;
    const std::string origin = m_server.hostAndPort();
    proxy.setScript({ScriptedResponse::ok(CORVANE_LIST),
                     ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n"),
                     ScriptedResponse::status(404, "Not Found")});
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.environment["HTTP_PROXY"] = "http://corvane:s3cr%3At@" + proxy.hostAndPort();
    run.arguments = {"-v"};
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{DOWNLOAD_ERROR}, installer.messages());
    // "corvane:s3cr:t" in Base64.
    const std::string authorisation = "Proxy-Authorization: Basic Y29ydmFuZTpzM2NyOnQ=\r\n";
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(proxyRequest("http://" + origin + "/onlineinstaller_list", origin, authorisation),
              requests[0]);
    EXPECT_EQ(proxyRequest(packageAddress(), origin, authorisation), requests[2]);
    const std::string log = readFile(m_temp.file("corvane-online-installer.log"));
    EXPECT_NE(std::string::npos, log.find(" through proxy http://" + proxy.hostAndPort() + ": "))
        << log;
    for (const std::string& told :
         {installer.standardError(), readFile(m_temp.file("opened")), log}) {
        EXPECT_EQ(std::string::npos, told.find("s3cr")) << told;
        EXPECT_EQ(std::string::npos, told.find("corvane:")) << told;
    }
    for (const std::string& message : installer.messages()) {
        EXPECT_EQ(std::string::npos, message.find("s3cr")) << message;
    }
}

TEST_F(EndToEnd, RealProxyCarriesAWholeInstallation) {
    RealProxy proxy(ProxyKind::Tinyproxy, m_temp);
    ASSERT_TRUE(proxy.started()) << proxy.output();
    const std::string content = package(1048576);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.environment["HTTP_PROXY"] = proxy.hostAndPort();
    InstallerRun installer(run);
    expectOpenedWhole(installer, content);
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /onlineinstaller_list HTTP/1."));
    EXPECT_EQ(0u, requests[2].find("GET /files/online.dmg HTTP/1."));
    for (const std::string& request : requests) {
        EXPECT_NE(std::string::npos, request.find("tinyproxy")) << request;  // its Via header
    }
}

TEST_F(EndToEnd, PathWithABlankIsOneArgument) {
    const std::string spaced = m_temp.file("with blank");
    ASSERT_EQ(0, ::mkdir(spaced.c_str(), 0700));
    serve(packageAddress(), ScriptedResponse::ok(package(300000)));
    InstallerRun run(recordingOptions(spaced));
    EXPECT_EQ(0, run.waitForExit(30000));
    EXPECT_EQ("ARG:" + spaced + "/online.dmg\n", opened());
}

TEST_F(EndToEnd, BodyCutShortWarnsAndOpensNothing) {
    ScriptedResponse cut = ScriptedResponse::ok(package(1000000));
    cut.head += "ETag: \"5f3a-f4240\"\r\n";  // a record: the partial stays
    cut.sendOnly = 600000;
    serve(packageAddress(), cut);
    InstallerRun run(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{INCOMPLETE}, run.messages());
    EXPECT_EQ("", opened());
    EXPECT_EQ(600000u, readFile(partialPath()).size());  // the next run's to continue or remove
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST_F(EndToEnd, MissingPackageShowsTheDownloadError) {
    serve(packageAddress(), ScriptedResponse::status(404, "Not Found"));
    InstallerRun run(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{DOWNLOAD_ERROR}, run.messages());
    EXPECT_EQ("", opened());
}

// Two pictures of a window this far apart show whether anything moves in it.
const std::chrono::milliseconds SAMPLE_INTERVAL(400);

// Waits until a window's picture differs from before; false at the deadline.
bool waitForChange(const std::string& window, const std::string& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen::windowPicture(window) == before) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Waits until two pictures of a window SAMPLE_INTERVAL apart are alike.
bool waitForStillness(const std::string& window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::string before = screen::windowPicture(window);;) {
        std::this_thread::sleep_for(SAMPLE_INTERVAL);
        const std::string after = screen::windowPicture(window);
        if (!after.empty() && after == before) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        before = after;
    }
}

TEST_F(EndToEnd, ClosingTheWindowMidDownloadEndsTheRun) {
    ScriptedResponse stalled = ScriptedResponse::ok(package(1000000));
    stalled.sendOnly = 600000;  // one announced pass, then nothing
    stalled.closeAfterSending = false;
    serve(packageAddress(), stalled);
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    // The first pass is written; after its one-second pause the label reads
    // "0.5 / 1.0 MB" (see the screenshot).
    ASSERT_TRUE(waitForFileSize(partialPath(), 524288));
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        ASSERT_TRUE(waitForChange(window, screen::windowPicture(window))) << "the label drawn";
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-half.png"));
    }
    ASSERT_TRUE(run.running());
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ("", opened());
    // An answer without a validator can never be continued: nothing of it
    // stays (a server that names one keeps every byte: see StoppedRunTest).
    EXPECT_FALSE(pathExists(partialPath()));
    EXPECT_FALSE(pathExists(packagePath()));
}

// The gauge after one announced pass, with the transfer stalled: it moves
// on its own while the size is unknown, and stands still once it is known.
class GaugeWhileStalled : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(GaugeWhileStalled, PulsesOnlyWithoutASize) {
    const bool withLength = GetParam();
    ScriptedResponse stalled = ScriptedResponse::ok(package(1000000), withLength);
    stalled.sendOnly = 600000;
    stalled.closeAfterSending = false;
    serve(packageAddress(), stalled);
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForFileSize(partialPath(), 524288)) << "the first pass is in";
    if (withLength) {
        // Once the label shows the pass, nothing moves any more.
        EXPECT_TRUE(waitForStillness(window)) << "the gauge moved with a known size";
    } else {
        // The pulse moves the gauge ten times a second: no two pictures alike.
        for (int sample = 0; sample < 5; ++sample) {
            const std::string before = screen::windowPicture(window);
            std::this_thread::sleep_for(SAMPLE_INTERVAL);
            ASSERT_FALSE(before.empty());
            EXPECT_NE(before, screen::windowPicture(window)) << "the gauge stood still";
        }
    }
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GaugeWhileStalled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "known_size" : "unknown_size");
                         });

}  // namespace
