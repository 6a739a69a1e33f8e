// The progress window while the package comes slowly: the gauge follows the
// bytes between passes, the time left is said once the pace is known, and a
// server that sends nothing for a while is said to be awaited. (Among the
// longest cases of the GUI suite: first in its list, so that ctest starts
// them first.)
#include "GuiTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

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

// A package at a known pace, 20 KiB/s, that stops for a minute once 200 KiB
// have been sent and then comes at that pace again, on the same connection or,
// where the installer gave it up, from where a range asks.
class StallingPackage {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t PIECE_BYTES = 2048;
    static constexpr int PIECE_PAUSE_MS = 100;
    static constexpr double BYTES_PER_SECOND = 1000.0 * PIECE_BYTES / PIECE_PAUSE_MS;
    static constexpr std::size_t STALL_AT = 200 * 1024;
    static constexpr std::chrono::seconds STALL{60};

    explicit StallingPackage(std::string content) : m_content(std::move(content)) {}

    ScriptedResponse answer(const std::string& request) {
        std::size_t from = 0;
        const std::string range = "\r\nRange: bytes=";
        if (const std::size_t at = request.find(range); at != std::string::npos)
            from = std::min<std::size_t>(std::stoul(request.substr(at + range.size())),
                                         m_content.size());
        const std::string length = "Content-Length: " + std::to_string(m_content.size() - from);
        const std::string head =
            (from == 0 ? "HTTP/1.1 200 OK\r\n"
                       : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                             std::to_string(from) + "-" + std::to_string(m_content.size() - 1) +
                             "/" + std::to_string(m_content.size()) + "\r\n") +
            length + "\r\nETag: \"stalling\"\r\nLast-Modified: Mon, 04 Jan 2027 10:00:00 GMT\r\n" +
            "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
        auto at = std::make_shared<std::size_t>(from);
        return ScriptedResponse::unending(
            head, [this, at](std::size_t) { return piece(at.get()); }, PIECE_PAUSE_MS);
    }
    // When the bytes came again after the stall, once they have.
    std::optional<Clock::time_point> flowingAgainAt() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_flowingAgainAt;
    }
    // The bytes not yet sent, as far as the furthest connection has come.
    std::size_t bytesLeft() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_content.size() - m_furthest;
    }

private:
    std::string piece(std::size_t* at) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (*at >= m_content.size()) return std::string();
        if (*at >= STALL_AT && !m_flowingAgainAt) {
            if (!m_stalledAt) m_stalledAt = Clock::now();
            if (Clock::now() - *m_stalledAt < STALL) return std::string();
            m_flowingAgainAt = Clock::now();
        }
        const std::string bytes = m_content.substr(*at, PIECE_BYTES);
        *at += bytes.size();
        m_furthest = std::max(m_furthest, *at);
        return bytes;
    }

    const std::string m_content;
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_stalledAt;
    std::optional<Clock::time_point> m_flowingAgainAt;
    std::size_t m_furthest = 0;
};

// The seconds that a time left says ("about 3 minutes left"), or -1 for a
// status line without one; "less than a minute" counts as 30 s.
long secondsSaid(const std::string& tree) {
    if (tree.find("label|less than a minute left") != std::string::npos) return 30;
    const std::string about = "label|about ";
    const std::size_t at = tree.find(about);
    if (at == std::string::npos) return -1;
    std::istringstream said(tree.substr(at + about.size()));
    long count = -1;
    std::string unit;
    if (!(said >> count >> unit)) return -1;
    return count * (unit.rfind("hour", 0) == 0 ? 3600 : 60);
}

// After a minute without bytes, the first time left shown once they flow
// again comes from their pace, not from the stall: within a factor of two
// of the truth at the known pace.
TEST_F(LiveProgress, TimeLeftAfterAStallIsWithinAFactorOfTwoOfTheTruth) {
    const std::string content = package(4 * 1024 * 1024);  // about 3 minutes after the stall
    StallingPackage served(content);
    std::atomic<int> requests{0};
    m_server.setHandler([&](const std::string& request) {
        const int number = requests++;
        if (request.find("GET /files/online.dmg ") == 0) return served.answer(request);
        return number == 0 ? ScriptedResponse::ok(CORVANE_LIST)
                           : ScriptedResponse::ok("version=2 url=|" + packageAddress() + "|\n");
    });
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(screen::waitForAccessible("label|waiting for the server...", 90000).empty())
        << screen::accessibleTree();
    const auto waitedFor = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!served.flowingAgainAt() && std::chrono::steady_clock::now() < waitedFor)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(served.flowingAgainAt());
    long said = -1;
    std::string tree;
    while (said < 0 && std::chrono::steady_clock::now() < waitedFor) {
        tree = screen::accessibleTree();
        said = secondsSaid(tree);
    }
    const double truth = served.bytesLeft() / StallingPackage::BYTES_PER_SECOND;
    ASSERT_GE(said, 0) << tree;
    const auto after = std::chrono::steady_clock::now() - *served.flowingAgainAt();
    // For the record (a busy machine takes longer): how soon, and how near.
    RecordProperty("seconds_from_bytes_to_estimate",
                   std::to_string(std::chrono::duration<double>(after).count()));
    RecordProperty("estimate_seconds", std::to_string(said));
    RecordProperty("true_seconds", std::to_string(truth));
    EXPECT_GE(said, truth / 2) << tree << "the truth: " << truth << " s";
    EXPECT_LE(said, truth * 2) << tree << "the truth: " << truth << " s";
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
}

}  // namespace
