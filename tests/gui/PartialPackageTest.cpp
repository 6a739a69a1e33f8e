// A run killed half-way leaves the partial package; the next run continues it
// with a range request from the partial's size, unless the file changed on
// the server: then it starts afresh and never joins two files.
#include "CuttingRelay.h"
#include "GuiTestSupport.h"
#include "NginxFileServer.h"
#include "TransferResumption.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace {

const size_t PASS = 524288;
const size_t PACKAGE_BYTES = 3000000;

class KilledRun : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledRun, NextRunContinuesThePartialOrStartsAfresh) {
    const bool changedOnTheServer = GetParam();
    NginxFileServer nginx(m_temp);
    ASSERT_TRUE(nginx.started()) << "nginx did not start";
    const std::string content = package(PACKAGE_BYTES);
    nginx.serve("/online.dmg", content);
    // The first connection hangs after three passes and a part of the fourth.
    RelayCuts cuts;
    cuts.stall = true;
    CuttingRelay relay(nginx.socketPath(), 3 * PASS + 100000, m_temp.file("relay.port"), cuts);
    ASSERT_TRUE(relay.started());
    const std::string address = "http://" + relay.hostAndPort() + "/online.dmg";
    {
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                            ScriptedResponse::ok("version=2 url=|" + address + "|\n")});
        InstallerRun first(recordingOptions(m_temp.path()));
        ASSERT_TRUE(waitForFileSize(partialPath(), 3 * PASS)) << "three passes are in";
        ASSERT_TRUE(first.running());
    }  // killed (SIGKILL) half-way
    ASSERT_FALSE(pathExists(packagePath()));
    const std::string served = changedOnTheServer ? package(PACKAGE_BYTES - 1) : content;
    if (changedOnTheServer) {
        nginx.serve("/online.dmg", served);  // another size: another ETag
    }
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                        ScriptedResponse::ok("version=2 url=|" + address + "|\n")});
    InstallerRun second(recordingOptions(m_temp.path()));
    expectOpenedWhole(second, served);
    EXPECT_FALSE(pathExists(partialPath()));
    // The second run asked once, for the rest. (nginx logs a request when it
    // has sent it: the first run's, which asked for no range, may be among
    // the lines or not, as the socket buffers let nginx finish it.)
    std::vector<std::string> lines = nginx.accessLines();
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("200 \"-\"", 0) == 0; }),
        lines.end());
    const std::string rest = "\"bytes=" + std::to_string(resumedFrom(3 * PASS)) + "-\"";
    ASSERT_EQ(1u, lines.size());
    // Where the file changed, the server sent the new one whole, which was
    // received afresh, never joined to the old bytes.
    EXPECT_EQ(0u, lines[0].find((changedOnTheServer ? "200 " : "206 ") + rest)) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Server, KilledRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "file_changed" : "same_file");
                         });

// The package from nginx through a relay that cuts the transfer after two
// passes and then refuses every connection for a while; a run with -v.
class Outage : public EndToEnd {
protected:
    InstallerRun::Options throughOutage(int outageSeconds) {
        m_nginx = std::make_unique<NginxFileServer>(m_temp);
        EXPECT_TRUE(m_nginx->started()) << "nginx did not start";
        m_nginx->serve("/online.dmg", m_content);
        RelayCuts cuts;
        cuts.outageSeconds = outageSeconds;
        m_relay = std::make_unique<CuttingRelay>(m_nginx->socketPath(), 2 * PASS,
                                                 m_temp.file("relay.port"), cuts);
        EXPECT_TRUE(m_relay->started());
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                            ScriptedResponse::ok("version=2 url=|http://" + m_relay->hostAndPort() +
                                                 "/online.dmg|\n")});
        InstallerRun::Options options = recordingOptions(m_temp.path());
        options.arguments = {"-v"};
        return options;
    }
    std::string log() const { return readFile(m_temp.file("corvane-online-installer.log")); }

    const std::string m_content = package(PACKAGE_BYTES);
    std::unique_ptr<NginxFileServer> m_nginx;
    std::unique_ptr<CuttingRelay> m_relay;
};

// An outage mid-transfer: connections are refused for a while; the run
// reconnects (the log says so) and delivers the package once it is over.
TEST_F(Outage, MidTransferIsRiddenOut) {
    InstallerRun run(throughOutage(4));
    expectOpenedWhole(run, m_content);
    EXPECT_NE(std::string::npos, log().find("no connection: reconnecting in ")) << log();
}

// Whether a label of the tree says the megabytes received of the size: "label|1.0 / 2.9 MB|".
bool showsMegabytes(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("label|");
        double received = 0, size = 0;
        char unit[3] = {};
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "label|%lf / %lf %2s|", &received, &size, unit) == 3 &&
            std::string(unit) == "MB")
            return true;
    }
    return false;
}

// A long outage: the window counts down to each attempt, and the pauses grow
// to at most 10 s, so that a server that is back is found soon. A screen
// reader is told when the outage starts.
TEST_F(Outage, CountsDownToAttemptsAtMostTenSecondsApart) {
    m_readByScreenReader = true;
    const screen::AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    InstallerRun run(throughOutage(20));  // past 1 + 2 + 4 + 8 s of pauses
    EXPECT_TRUE(events.waitFor("|description|progress bar|reconnecting in ", 60000));
    const std::string tree = screen::waitForAccessible("label|reconnecting in ", 60000);
    EXPECT_FALSE(tree.empty()) << screen::accessibleTree();
    // The megabytes received stay in sight beside the countdown.
    EXPECT_TRUE(showsMegabytes(tree)) << tree;
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-reconnecting.png"));
    }
    expectOpenedWhole(run, m_content);
    // Each pause as the log gives it: "no connection: reconnecting in N ms".
    const std::string said = "no connection: reconnecting in ";
    const std::string text = log();
    std::vector<long> pauses;
    for (std::size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) {
        pauses.push_back(std::stol(text.substr(at + said.size())));
    }
    ASSERT_GE(pauses.size(), 4u) << text;  // 2, 4, 8 and 10 s after the first second
    EXPECT_EQ(10000, *std::max_element(pauses.begin(), pauses.end())) << text;
}

}  // namespace
