// The update query and the progress window of the real installer.
#include "GuiTestSupport.h"

#include <cstdlib>

namespace {

// Checks what the installer does between the device list and the package download. A scripted
// server answers the list and then the update query; the tests look at the request that was sent,
// the warning shown for a useless answer, and the progress window shown for a good one. The script
// must be set before the installer starts, since it makes its requests by itself.
const char* const WINDOW_TITLE = "Corvane Driver Installer";

class UpdateStage : public InstallerTest {
protected:
    // The list names the emulated Corvane; the update query gets answer.
    void answerQueryWith(const ScriptedResponse& answer) {
        m_server.setScript({ScriptedResponse::ok(CORVANE_LIST), answer});
    }
    std::string queryRequest() const {
        // The query is the second request, after the list. With fewer requests this gives an empty
        // string, so a comparison fails instead of reading past the end.
        const std::vector<std::string> requests = m_server.requests();
        return requests.size() >= 2 ? requests[1] : std::string();
    }
};

struct FailedQuery {
    const char* name;
    ScriptedResponse answer;
    const char* expectedText;
};

class FailedUpdateQuery : public UpdateStage, public ::testing::WithParamInterface<FailedQuery> {};

// One warning, exit status 0 and exactly two requests: the query is not repeated and no package is
// asked for.
TEST_P(FailedUpdateQuery, WarnsOnceAndEnds) {
    answerQueryWith(GetParam().answer);
    InstallerRun run(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{"Warning|" + std::to_string(WARNING_STYLE) + "|" +
                                       GetParam().expectedText},
              run.messages());
    EXPECT_EQ(2u, m_server.requests().size());
}

// The two error statuses carry a body with an address in it, so these rows show that the status
// decides and the body is not used. The other two succeed as requests but name no address, and get
// a different text.
const FailedQuery FAILED_QUERIES[] = {
    {"not_found", ScriptedResponse::status(404, "Not Found", "1 url=|A.dmg|"), SERVER_PROBLEM_TEXT},
    {"server_error", ScriptedResponse::status(500, "Internal Server Error", "1 url=|A.dmg|"),
     SERVER_PROBLEM_TEXT},
    {"no_address", ScriptedResponse::ok("version=2 nothing for you"),
     "New version for download is not yet available."},
    {"empty_answer", ScriptedResponse::ok(""), "New version for download is not yet available."},
};

INSTANTIATE_TEST_SUITE_P(Answers, FailedUpdateQuery, ::testing::ValuesIn(FAILED_QUERIES),
                         [](const ::testing::TestParamInfo<FailedQuery>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UpdateStage, QueryRequestIsExact) {
    answerQueryWith(ScriptedResponse::ok("nothing"));
    InstallerRun::Options run = options({"--developer"});
    // In this notation the number is what must be added to local time to reach UTC, so EST5 lies
    // five hours behind it. The query writes the offset after a fixed "UTC+", which gives
    // "UTC+-5".
    run.environment["TZ"] = "EST5";
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    // The whole request is compared, so the order of the parameters, the headers and the closing
    // blank line all count.
    EXPECT_EQ(
        "GET /?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+-5&brand=QRZ"
        "&devel=1 HTTP/1.0\r\n"
        "Host: " +
            m_server.hostAndPort() +
            "\r\n"
            "User-Agent: wxWidgets 2.x\r\n"
            "\r\n",
        queryRequest());
}

TEST_F(UpdateStage, GoodAnswerShowsTheCentredProgressWindow) {
    // The package never comes, so the window stays in its busy state.
    ScriptedResponse stalledPackage = ScriptedResponse::ok(std::string(1000000, 'x'));
    stalledPackage.sendOnly = 0;
    // With no byte of the body sent and the connection left open, the download neither advances
    // nor ends, and no warning replaces the window.
    stalledPackage.closeAfterSending = false;
    m_server.setScript(
        {ScriptedResponse::ok(CORVANE_LIST),
         ScriptedResponse::ok("version=2 url=|http://" + m_server.hostAndPort() + "/online.dmg|\n"),
         stalledPackage});
    InstallerRun installer(options());
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(installer.messages().empty());

    const screen::Geometry frame = screen::windowGeometry(window);
    const screen::Geometry display = screen::screenSize();
    EXPECT_GT(frame.width, 300);
    // Compares the centres, not the edges: a frame 400 wide at x = 312 has its centre at 512, the
    // middle of a display 1024 wide. The tolerance of 2 pixels absorbs the rounding of the integer
    // halves.
    EXPECT_NEAR(display.width / 2, frame.x + frame.width / 2, 2);
    EXPECT_NEAR(display.height / 2, frame.y + frame.height / 2, 2);
    // Screenshots are taken only when this variable names a folder.
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-start.png"));
    }
    // The window can appear before the package is requested, so the wait must come before the
    // third request is read by index.
    ASSERT_TRUE(m_server.waitForRequests(3, WINDOW_TIMEOUT_MS));
    EXPECT_EQ(0u, m_server.requests()[2].find("GET /online.dmg HTTP/1.0\r\n"));
}

}  // namespace
