#include "GuiTestSupport.h"

#include "UsbDevices.h"

#include <cstdlib>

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
    run.environment["OI_TEST_UPDATE_HOST"] = m_server.hostAndPort();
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
