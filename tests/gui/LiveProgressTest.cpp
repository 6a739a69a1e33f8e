// The progress window while the package comes slowly: the gauge follows the
// bytes between passes, the time left is said once the pace is known, and a
// server that sends nothing for a while is said to be awaited. (Among the
// longest cases of the GUI suite: first in its list, so that ctest starts
// them first.)
#include "GuiTestSupport.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

const char* const WINDOW_TITLE = "Corvane Driver Installer";
const size_t PACKAGE_BYTES = 2 * 1024 * 1024;

// The gauge's value as a screen reader reads it (the fraction received), or
// -1 when the tree shows no gauge.
double gaugeValue(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("progress bar|") == std::string::npos) {
            continue;
        }
        // ROLE|NAME|TEXT|VALUE|STATES
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, '|'); ++i) {
        }
        return field.empty() ? -1 : std::stod(field);
    }
    return -1;
}

class LiveProgress : public EndToEnd {
protected:
    LiveProgress() { m_readByScreenReader = true; }
};

// About 2 KiB/s: a pass of 512 KiB takes minutes, yet the window moves.
TEST_F(LiveProgress, SlowLinkMovesTheGaugeAndSaysTheTimeLeft) {
    const std::string content = package(PACKAGE_BYTES);
    serve(packageAddress(),
          ScriptedResponse::unending(
              "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n",
              [content](std::size_t piece) { return content.substr(piece * 512, 512); }, 250));
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    // The label shows the count long before the first pass is written.
    const std::string started = screen::waitForAccessible("label|0.0 / 2.0 MB", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(started.empty()) << screen::accessibleTree();
    // From the start of the download the headline is the message, and the
    // gauge's name follows within the second that a screen reader is given
    // between two announcements.
    const std::string message = "Downloading Corvane Driver (incl. 198 recognition languages)...";
    EXPECT_NE(std::string::npos, started.find("label|" + message + "|")) << started;
    EXPECT_FALSE(screen::waitForAccessible("progress bar|" + message + "|", 30000).empty())
        << screen::accessibleTree();
    // The gauge's value grows as the bytes come.
    std::set<double> values;
    std::string tree;
    for (int reads = 0; reads < 600 && values.size() < 3; ++reads) {
        tree = screen::accessibleTree();
        const double value = gaugeValue(tree);
        if (value > 0) {
            values.insert(value);
        }
    }
    EXPECT_GE(values.size(), 3u) << tree;
    const std::string left = screen::waitForAccessible(" minutes left", 60000);
    ASSERT_FALSE(left.empty()) << screen::accessibleTree();
    EXPECT_NE(std::string::npos, left.find("label|about ")) << left;
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-time-left.png"));
    }
    EXPECT_FALSE(pathExists(packagePath()));
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
}

// A server that stops sending: after 10 s the window says that it waits.
TEST_F(LiveProgress, SilentStallSaysThatTheServerIsAwaited) {
    ScriptedResponse stalled = ScriptedResponse::ok(package(PACKAGE_BYTES));
    stalled.sendOnly = 100000;
    stalled.closeAfterSending = false;
    serve(packageAddress(), stalled);
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(screen::waitForAccessible("label|0.1 / 2.0 MB", WINDOW_TIMEOUT_MS).empty())
        << screen::accessibleTree();
    EXPECT_FALSE(screen::waitForAccessible("label|waiting for the server...", 50000).empty())
        << screen::accessibleTree();
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
}

}  // namespace
