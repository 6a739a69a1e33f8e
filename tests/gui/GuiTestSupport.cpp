#include "GuiTestSupport.h"

#include "UsbDevices.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

const char* const CORVANE_LIST = "VID=49319&PID=3345";

std::string shownMessage(const std::string& caption, long style, const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '\n'   ? std::string("\\n")
                   : c == '\\' ? std::string("\\\\")
                               : std::string(1, c);
    }
    return caption + "|" + std::to_string(style) + "|" + escaped;
}

void InstallerTest::SetUp() {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "the GUI tests need an X display (Xvfb)";
    m_corvaneFile = m_temp.file("corvane.umockdev");
    writeFile(m_corvaneFile, umockdevUsbDevice(2, CORVANE_VENDOR, CORVANE_PRODUCT));
}

InstallerRun::Options InstallerTest::options(std::vector<std::string> arguments,
                                             bool withCorvane) const {
    InstallerRun::Options run;
    run.arguments = std::move(arguments);
    run.environment["TMPDIR"] = m_temp.path();
    // The user's state (the newest signing time verified) is the test's own.
    run.environment["XDG_STATE_HOME"] = m_temp.file("state");
    run.environment["OI_TEST_UPDATE_HOST"] = m_server.hostAndPort();
    // English, whatever the machine's user speaks (see speak for another).
    speak(&run, "C.UTF-8");
    // The toolkit joins the accessibility bus only where the test reads it:
    // a screen reader's bridge is work at every start.
    if (!m_readByScreenReader) {
        run.environment["NO_AT_BRIDGE"] = "1";
    }
    if (withCorvane) {
        run.usbDevicesFile = m_corvaneFile;
    }
    return run;
}

bool InstallerTest::answer(const std::string& caption, const std::string& key) {
    const std::string window = screen::waitForWindow(caption, WINDOW_TIMEOUT_MS);
    if (window.empty()) {
        return false;
    }
    screen::pressKey(window, key);
    return screen::windowGone(window, WINDOW_TIMEOUT_MS);
}

const std::string INCOMPLETE = shownMessage("Warning", WARNING_STYLE, INCOMPLETE_TEXT);
const std::string DOWNLOAD_ERROR = shownMessage("Warning", WARNING_STYLE, DOWNLOAD_ERROR_TEXT);
const std::string NOT_VERIFIED = shownMessage("Warning", WARNING_STYLE, NOT_VERIFIED_TEXT);
const std::string NEEDS_NEWER_INSTALLER =
    shownMessage("Warning", WARNING_STYLE, NEWER_INSTALLER_TEXT);
const std::string OLDER_THAN_VERIFIED =
    shownMessage("Warning", WARNING_STYLE, OLDER_THAN_VERIFIED_TEXT);
const std::string SIGNED_AHEAD = shownMessage("Warning", WARNING_STYLE, SIGNED_AHEAD_TEXT);

bool waitForFileSize(const std::string& path, size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pathExists(path) || readFile(path).size() != bytes) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string package(size_t bytes) {
    std::string content(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        content[i] = static_cast<char>(i * 31 + 7);
    }
    return content;
}

ScriptedResponse slowPackage(const std::string& content) {
    return ScriptedResponse::unending(
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n",
        [content](std::size_t piece) {
            return piece * 100 < content.size() ? content.substr(piece * 100, 100) : std::string();
        },
        300);
}

void speak(InstallerRun::Options* options, const std::string& locale) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        options->environment[name] = "";
    }
    options->environment["LANG"] = locale;
}

void EndToEnd::serve(const std::string& address, const ScriptedResponse& packageAnswer) {
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST),
                        ScriptedResponse::ok("version=2 url=|" + address + "|\n"), packageAnswer});
}

std::string EndToEnd::packageAddress() const {
    return "http://" + m_server.hostAndPort() + "/files/online.dmg";
}

InstallerRun::Options EndToEnd::recordingOptions(const std::string& tmpdir) {
    InstallerRun::Options run = options();
    run.environment["TMPDIR"] = tmpdir;
    run.environment["OI_TEST_OPEN_RECORD"] = openRecord();
    return run;
}

std::string EndToEnd::opened() const { return readFile(openRecord()); }

void EndToEnd::expectOpenedWhole(InstallerRun& run, const std::string& content) {
    // Generous: a run may ride out an outage of half a minute first.
    EXPECT_EQ(0, run.waitForExit(120000)) << run.standardError();
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ("ARG:" + packagePath() + "\n", opened());
    EXPECT_TRUE(readFile(packagePath()) == content) << "the package differs from what was served";
}
