// A run stopped half-way, by its window's close, its Cancel or SIGTERM, in the middle
// of a pass or of a pause before it reconnects: every byte that came is
// written, the partial keeps its record, the run ends with status 0 and no
// box, and the next run asks for exactly the rest.
#include "CuttingRelay.h"
#include "GuiTestSupport.h"
#include "NginxFileServer.h"
#include "TransferResumption.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

const size_t PACKAGE_BYTES = 3000000;
// Three passes and a part of the fourth: the smallest count whose size label
// reads "1.6" (1.55 MiB), so that the label says when all of them are in.
const size_t RECEIVED = 3 * 524288 + 52429;
const char* const ALL_RECEIVED = "label|1.6 / 2.9 MB";
const char* const LOG_NAME = "corvane-online-installer.log";

// How the run is stopped.
enum class Stop { CloseBox, Cancel, Signal };

struct StopCase {
    const char* name;
    Stop by;        // the window's close box, its Cancel (Alt+C), or SIGTERM
    bool inAPause;  // the connection cut and refused: waiting to reconnect; else it hangs
};

const StopCase STOP_CASES[] = {
    {"window_closed_in_a_pass", Stop::CloseBox, false},
    {"window_closed_in_a_pause", Stop::CloseBox, true},
    {"cancelled_in_a_pass", Stop::Cancel, false},
    {"cancelled_in_a_pause", Stop::Cancel, true},
    {"sigterm_in_a_pass", Stop::Signal, false},
    {"sigterm_in_a_pause", Stop::Signal, true},
};

class StoppedRun : public EndToEnd, public ::testing::WithParamInterface<StopCase> {
protected:
    StoppedRun() { m_readByScreenReader = !GetParam().inAPause; }

    // Waits until the support log holds text.
    bool waitForLog(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readFile(m_temp.file(LOG_NAME)).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_P(StoppedRun, KeepsEveryByteAndTheNextRunAsksForTheRest) {
    const StopCase& stop = GetParam();
    NginxFileServer nginx(m_temp);
    ASSERT_TRUE(nginx.started()) << "nginx did not start";
    const std::string content = package(PACKAGE_BYTES);
    nginx.serve("/online.dmg", content);
    // The first connection hangs after RECEIVED bytes of the body, or is cut
    // there and the relay refuses connections for a while (an outage). The
    // relay counts the head too: nginx's, as it answers an HTTP/1.0 GET.
    const std::string head = runCommand("curl -s --http1.0 --unix-socket '" + nginx.socketPath() +
                                        "' -D - -o /dev/null http://127.0.0.1/online.dmg");
    ASSERT_NE(std::string::npos, head.find("200 OK")) << head;
    RelayCuts cuts;
    cuts.stall = !stop.inAPause;
    cuts.outageSeconds = stop.inAPause ? 6 : 0;
    CuttingRelay relay(nginx.socketPath(), head.size() + RECEIVED, m_temp.file("relay.port"), cuts);
    ASSERT_TRUE(relay.started());
    const std::string address = "http://" + relay.hostAndPort() + "/online.dmg";
    const auto serveAnswers = [&] {
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                            ScriptedResponse::ok("version=2 url=|" + address + "|\n")});
    };
    serveAnswers();
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.arguments = {"-v"};
    {
        InstallerRun first(options);
        const std::string window =
            screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS);
        ASSERT_FALSE(window.empty());
        if (stop.inAPause) {
            ASSERT_TRUE(waitForLog("no connection: reconnecting in "))
                << readFile(m_temp.file(LOG_NAME));
        } else {
            ASSERT_FALSE(screen::waitForAccessible(ALL_RECEIVED, 60000).empty())
                << screen::accessibleTree();
        }
        switch (stop.by) {
            case Stop::Signal:
                ASSERT_TRUE(first.signalInstaller(SIGTERM));
                break;
            case Stop::Cancel:
                screen::pressKey(window, "alt+c");
                break;
            case Stop::CloseBox:
                screen::requestClose(window);
                break;
        }
        EXPECT_EQ(0, first.waitForExit(EXIT_TIMEOUT_MS)) << first.standardError();
        EXPECT_TRUE(first.messages().empty()) << first.messages().front();
        EXPECT_EQ("", opened());
    }
    EXPECT_EQ(RECEIVED, readFile(partialPath()).size()) << "what came was not all written";
    EXPECT_TRUE(readFile(partialPath()) == content.substr(0, RECEIVED));
    EXPECT_NE(std::string::npos, readFile(m_temp.file(LOG_NAME)).find("the run was stopped: "));

    serveAnswers();
    writeFile(openRecord(), "");
    InstallerRun second(recordingOptions(m_temp.path()));
    expectOpenedWhole(second, content);
    // The second run asked for the rest alone (the first run's request may be
    // logged or not, as nginx finished sending it).
    std::vector<std::string> lines = nginx.accessLines();
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("200 \"-\"", 0) == 0; }),
        lines.end());
    ASSERT_EQ(1u, lines.size()) << lines.size();
    // The rest, after the bytes before the cut asked for again to compare them.
    EXPECT_EQ(0u, lines[0].find("206 \"bytes=" + std::to_string(resumedFrom(RECEIVED)) + "-\""))
        << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRun, ::testing::ValuesIn(STOP_CASES),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
