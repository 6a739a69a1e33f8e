// The progress window before the download: there from the start, saying what
// the run waits for, while the server takes its time.
#include "GuiTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

const char* const WINDOW_TITLE = "Corvane Driver Installer";
const char* const LOOKING = "label|Looking for the Corvane...";

// Holds an answer back until the test lets it go (at the latest when the
// gate goes, so that no server thread waits for ever).
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

bool isListRequest(const std::string& request) {
    return request.rfind("GET /onlineinstaller_list ", 0) == 0;
}

class WindowStages : public InstallerTest {
protected:
    WindowStages() { m_readByScreenReader = true; }

    // The list (held by listGate) names list; the query (held by
    // queryGate) gets an answer without an address.
    void serve(const std::string& list) {
        m_server.setHandler([this, list](const std::string& request) {
            (isListRequest(request) ? m_listGate : m_queryGate).pass();
            return ScriptedResponse::ok(isListRequest(request) ? list : "nothing for you");
        });
    }

    Gate m_listGate;
    Gate m_queryGate;
    int m_lists = 0;  // list requests so far
};

TEST_F(WindowStages, SlowListAndAnswerShowTheWindowWithItsStage) {
    serve(CORVANE_LIST);
    InstallerRun run(options());
    ASSERT_FALSE(screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS).empty());
    const std::string looking = screen::waitForAccessible(LOOKING, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(looking.empty()) << screen::accessibleTree();
    // The headline says the stage, and the gauge is named by it.
    EXPECT_NE(std::string::npos, looking.find("progress bar|Looking for the Corvane...|"))
        << looking;
    EXPECT_EQ(std::string::npos, looking.find("Downloading Corvane Driver")) << looking;
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-looking.png"));
    }
    EXPECT_EQ(1u, m_server.requests().size());  // the list is still awaited

    m_listGate.open();
    ASSERT_FALSE(screen::waitForAccessible("progress bar|Asking for the newest driver...|",
                                           WINDOW_TIMEOUT_MS)
                     .empty())
        << screen::accessibleTree();
    ASSERT_TRUE(m_server.waitForRequests(2, WINDOW_TIMEOUT_MS));
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/progress-window-asking.png"));
    }

    m_queryGate.open();
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(
                  "Warning", WARNING_STYLE, "New version for download is not yet available.")},
              run.messages());
}

// Closed while the server is still asked, the window ends the run at once.
TEST_F(WindowStages, ClosingItWhileTheListIsAwaitedEndsTheRun) {
    serve(CORVANE_LIST);
    InstallerRun run(options());
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(screen::waitForAccessible(LOOKING, WINDOW_TIMEOUT_MS).empty());
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ(1u, m_server.requests().size());
}

// The window goes before the prompt, and is back while the installer looks again.
TEST_F(WindowStages, PromptHidesItAndItIsBackWhileTheDeviceIsLookedFor) {
    m_server.setHandler([this](const std::string& request) {
        if (isListRequest(request) && ++m_lists > 1) {
            m_listGate.pass();  // the second look waits
        }
        return ScriptedResponse::ok("VID=1&PID=2");
    });
    InstallerRun run(options());
    const std::string prompt = screen::waitForWindow("Confirm", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(prompt.empty());
    EXPECT_TRUE(screen::waitForWindow(WINDOW_TITLE, 0).empty()) << "shown behind the prompt";
    screen::pressKey(prompt, "Return");
    ASSERT_TRUE(screen::windowGone(prompt, WINDOW_TIMEOUT_MS));
    ASSERT_FALSE(screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS).empty());
    ASSERT_FALSE(screen::waitForAccessible(LOOKING, WINDOW_TIMEOUT_MS).empty());
    ASSERT_TRUE(m_server.waitForRequests(2, WINDOW_TIMEOUT_MS));

    m_listGate.open();
    ASSERT_TRUE(answer("Confirm", "Escape"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    const std::string prompted = shownMessage("Confirm", PROMPT_STYLE, CONNECT_DEVICE_TEXT);
    EXPECT_EQ((std::vector<std::string>{prompted, prompted}), run.messages());
}

// A second start says that the installer is already running, and the
// running one's window then comes to the front.
TEST_F(WindowStages, SecondStartBringsTheWindowToTheFront) {
    serve(CORVANE_LIST);
    InstallerRun first(options({"-v"}));
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    // Another program's window over it.
    InstallerRun::Options cover;
    cover.executable = "/usr/bin/xmessage";
    cover.arguments = {"-title", "cover", "-geometry", "1200x900+0+0", "another program"};
    InstallerRun other(cover);
    const std::string covering = screen::waitForWindow("cover", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(covering.empty());
    ASSERT_TRUE(screen::isAbove(covering, window));

    InstallerRun second(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, second.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(
                  "Warning", WARNING_STYLE, "The Corvane Driver Installer is already running.")},
              second.messages());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!screen::isAbove(window, covering) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(screen::isAbove(window, covering));
    EXPECT_TRUE(first.running());
    EXPECT_NE(std::string::npos,
              readFile(m_temp.file("corvane-online-installer.log"))
                  .find("another start asked for the window: it comes to the front"));
    EXPECT_EQ(1u, m_server.requests().size());  // the second start asked nothing
}

// The keyboard closes the window as its close box does, Cancel among the
// controls that Tab and Shift+Tab move between: the focus lies first on the
// gauge, which a screen reader reads by its name and value, and never on
// nothing, so that Escape and Ctrl+W work after any key.
struct ClosingKeys {
    const char* name;
    std::vector<std::string> keys;  // as xdotool names them; the last one closes
};

class KeyboardClose : public WindowStages, public ::testing::WithParamInterface<ClosingKeys> {};

// A control of the window has the focus: the gauge or Cancel.
bool someControlFocused(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of(' '));
        const bool control =
            line.rfind("progress bar|", 0) == 0 || line.rfind("push button|Cancel|", 0) == 0;
        if (control && line.find("focused") != std::string::npos) return true;
    }
    return false;
}

TEST_P(KeyboardClose, EndsTheRunAsTheCloseBoxDoes) {
    serve(CORVANE_LIST);
    InstallerRun run(options());
    const std::string window = screen::waitForWindow(WINDOW_TITLE, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    const std::string tree = screen::waitForAccessible(LOOKING, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(tree.empty());
    EXPECT_NE(std::string::npos,
              tree.find("progress bar|Looking for the Corvane...||0|showing,focused,focusable"))
        << tree;
    EXPECT_NE(std::string::npos, tree.find("push button|Cancel|")) << tree;
    EXPECT_EQ(std::string::npos, tree.find("panel||||showing,focused")) << tree;
    const std::vector<std::string>& keys = GetParam().keys;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        screen::pressKey(window, keys[i]);
        const std::string after = screen::accessibleTree();
        EXPECT_TRUE(someControlFocused(after)) << "after " << keys[i] << ":\n" << after;
    }
    screen::pressKey(window, keys.back());
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_TRUE(run.messages().empty());
}

const ClosingKeys CLOSING_KEYS[] = {
    {"escape", {"Escape"}},
    {"ctrl_w", {"ctrl+w"}},
    {"tab_then_escape", {"Tab", "Escape"}},
    {"shift_tab_then_escape", {"shift+Tab", "Escape"}},
    {"tab_tab_then_ctrl_w", {"Tab", "Tab", "ctrl+w"}},
    {"tab_then_ctrl_w", {"Tab", "ctrl+w"}},
    {"cancel_by_tab_and_space", {"Tab", "space"}},
    {"cancel_by_its_mnemonic", {"alt+c"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardClose, ::testing::ValuesIn(CLOSING_KEYS),
                         [](const ::testing::TestParamInfo<ClosingKeys>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
