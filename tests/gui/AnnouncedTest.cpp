// What the user hears and is told without looking: a screen reader is told
// each stage, a stall and the finished state (events it speaks, not only
// changed labels); a desktop whose user looks elsewhere is told by a
// notification that the package goes to the system.
#include "ChildProcess.h"
#include "GuiTestSupport.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const char* const WINDOW_TITLE = "Corvane Driver Installer";
const char* const FINISHED = "Download complete. Opening the installer...";
const std::size_t PIECE_BYTES = 65536;
const int PIECE_PAUSE_MS = 100;

// The package in pieces of 64 KiB every 100 ms, each only once goOn(the
// bytes sent so far) says so.
ScriptedResponse pacedPackage(const std::string& content,
                              std::function<bool(std::size_t sent)> goOn) {
    auto sent = std::make_shared<std::size_t>(0);
    return ScriptedResponse::unending(
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n",
        [content, sent, goOn](std::size_t) {
            if (*sent >= content.size() || !goOn(*sent)) return std::string();
            const std::string piece = content.substr(*sent, PIECE_BYTES);
            *sent += piece.size();
            return piece;
        },
        PIECE_PAUSE_MS);
}

// What the gauge told a screen reader: "focus:NAME", "name:TEXT" or
// "description:TEXT", the cleared descriptions left out.
std::vector<std::string> spokenByTheGauge(const screen::AccessibleEvents& events) {
    std::vector<std::string> spoken;
    for (const std::string& line : events.lines()) {
        std::istringstream fields(line);
        std::string seconds, kind, role, text;
        std::getline(fields, seconds, '|');
        std::getline(fields, kind, '|');
        std::getline(fields, role, '|');
        std::getline(fields, text);
        if (role == "progress bar" && !text.empty()) spoken.push_back(kind + ":" + text);
    }
    return spoken;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

class Announced : public EndToEnd {
protected:
    Announced() { m_readByScreenReader = true; }
};

// The gauge focused where the window opens (a screen reader reads its name,
// the first stage), then downloading, a stall of 13 s, the finished state:
// each is told, in that order, as the focused gauge's new name or its
// description. (The asking stage, over within the second, may give way to
// the download.)
TEST_F(Announced, StagesTheStallAndTheEndAreSpoken) {
    const screen::AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    const std::string content = package(1048576);
    auto stalledAt = std::make_shared<std::optional<Clock::time_point>>();
    serve(packageAddress(), pacedPackage(content, [stalledAt](std::size_t sent) {
              if (sent < 2 * PIECE_BYTES) return true;
              if (!*stalledAt) *stalledAt = Clock::now();
              return Clock::now() - **stalledAt > std::chrono::seconds(13);
          }));
    InstallerRun run(recordingOptions(m_temp.path()));
    expectOpenedWhole(run, content);
    ASSERT_TRUE(events.waitFor(std::string("|name|progress bar|") + FINISHED, 30000))
        << joined(events.lines());
    // The focus's line names the gauge as the listener reads it, which may be
    // after its name has changed again: any name.
    const std::vector<std::string> expected = {
        "focus:", "name:Downloading Corvane Driver (incl. 198 recognition languages)...",
        "description:waiting for the server...", std::string("name:") + FINISHED};
    const auto matches = [](const std::string& announcement, const std::string& wanted) {
        return wanted == "focus:" ? announcement.rfind(wanted, 0) == 0 : announcement == wanted;
    };
    const std::vector<std::string> spoken = spokenByTheGauge(events);
    auto next = spoken.begin();
    for (const std::string& wanted : expected) {
        next = std::find_if(next, spoken.end(), [&](const std::string& announcement) {
            return matches(announcement, wanted);
        });
        ASSERT_NE(spoken.end(), next) << wanted << " not after the one before in\n"
                                      << joined(spoken);
    }
    // Once the bytes flow again the gauge no longer says that they do not.
    std::string lastDescription = "none";
    for (const std::string& line : events.lines()) {
        const std::string described = "|description|progress bar|";
        const std::size_t at = line.find(described);
        if (at != std::string::npos) lastDescription = line.substr(at + described.size());
    }
    EXPECT_EQ("", lastDescription) << joined(events.lines());
    for (const std::string& announcement : spoken) {
        EXPECT_TRUE(
            std::any_of(expected.begin(), expected.end(),
                        [&](const std::string& wanted) { return matches(announcement, wanted); }) ||
            announcement == "name:Asking for the newest driver...")
            << announcement;
    }
}

// A desktop notification service of the test's own session bus (GNOME's
// notification daemon), and what is said to it, as dbus-monitor sees it.
class Notified : public Announced {
protected:
    void SetUp() override {
        Announced::SetUp();
        ChildProcess daemon;
        daemon.command = {"/usr/lib/notification-daemon/notification-daemon"};
        daemon.outputPath = m_temp.file("daemon.out");
        daemon.errorPath = m_temp.file("daemon.err");
        m_daemon = startChild(daemon);
        ASSERT_GT(m_daemon, 0);
        ChildProcess monitor;
        monitor.command = {"dbus-monitor", "--session",
                           "interface='org.freedesktop.Notifications'"};
        monitor.outputPath = m_temp.file("monitor");
        m_monitor = startChild(monitor);
        ASSERT_GT(m_monitor, 0);
        // Both are there once a question to the service is seen answered.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool ready = false;
        while (!ready && Clock::now() < deadline) {
            const std::string answer = runCommand(
                "dbus-send --session --print-reply --reply-timeout=5000 "
                "--dest=org.freedesktop.Notifications /org/freedesktop/Notifications "
                "org.freedesktop.Notifications.GetServerInformation 2>/dev/null");
            ready = !answer.empty() && said().find("GetServerInformation") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(ready) << readFile(m_temp.file("daemon.err"));
    }
    void TearDown() override {
        for (const pid_t pid : {m_monitor, m_daemon}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        Announced::TearDown();
    }
    std::string said() const { return readFile(m_temp.file("monitor")); }
    // A run whose last piece waits until released is set.
    void serveHeld(const std::string& content) {
        serve(packageAddress(),
              pacedPackage(content, [this, size = content.size()](std::size_t sent) {
                  return sent + PIECE_BYTES < size || m_released.load();
              }));
    }

    pid_t m_daemon = -1;
    pid_t m_monitor = -1;
    std::atomic<bool> m_released{false};
};

// The user looks at another window when the package is whole: the desktop's
// notification service is told, in the user's words and the installer's name.
TEST_F(Notified, FinishedStateIsNotifiedWhereTheWindowIsNotInFront) {
    const std::string content = package(1048576);
    serveHeld(content);
    InstallerRun run(recordingOptions(m_temp.path()));
    ASSERT_FALSE(screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS).empty());
    ASSERT_FALSE(screen::waitForAccessible("label|0.", WINDOW_TIMEOUT_MS).empty());
    const screen::FocusedWindow elsewhere;
    ASSERT_TRUE(elsewhere.focused());
    m_released = true;
    expectOpenedWhole(run, content);
    const std::string notification = said();
    EXPECT_NE(std::string::npos, notification.find("member=Notify")) << notification;
    EXPECT_NE(std::string::npos, notification.find("string \"" + std::string(FINISHED) + "\""))
        << notification;
    EXPECT_NE(std::string::npos, notification.find("string \"" + std::string(WINDOW_TITLE) + "\""))
        << notification;
}

// In front, the window says it itself: no notification.
TEST_F(Notified, NoNotificationWhereTheWindowIsInFront) {
    const std::string content = package(1048576);
    serveHeld(content);
    InstallerRun run(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(screen::waitForAccessible("label|0.", WINDOW_TIMEOUT_MS).empty());
    runCommand("xdotool windowfocus --sync " + window);
    m_released = true;
    expectOpenedWhole(run, content);
    EXPECT_EQ(std::string::npos, said().find("member=Notify")) << said();
}

}  // namespace
