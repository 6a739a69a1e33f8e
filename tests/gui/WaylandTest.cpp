// The real installer under a Wayland compositor that has no seat (no
// keyboard, no pointer: a headless or kiosk one): weston's headless backend.
// Its boxes cannot be shown there: their words go to standard error, and
// every run ends with status 0, never with a crash.
#include "GuiTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

const char* const SOCKET_NAME = "oi-wayland";

class HeadlessWayland : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        m_runtime = m_temp.file("runtime");
        ASSERT_EQ(0, ::mkdir(m_runtime.c_str(), 0700));
        InstallerRun::Options weston;
        weston.executable = "/usr/bin/weston";
        weston.arguments = {"--backend=headless-backend.so", std::string("--socket=") + SOCKET_NAME,
                            "--idle-time=0", "--no-config"};
        weston.environment["XDG_RUNTIME_DIR"] = m_runtime;
        weston.environment["WAYLAND_DISPLAY"] = "";
        m_weston = std::make_unique<InstallerRun>(weston);
        // The compositor takes clients once its socket is there.
        const std::string socket = m_runtime + "/" + SOCKET_NAME;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pathExists(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(pathExists(socket)) << m_weston->standardError();
    }
    // A run on the compositor, not on the X display.
    InstallerRun::Options onWayland(InstallerRun::Options run) const {
        run.environment["GDK_BACKEND"] = "wayland";
        run.environment["WAYLAND_DISPLAY"] = SOCKET_NAME;
        run.environment["XDG_RUNTIME_DIR"] = m_runtime;
        run.environment["DISPLAY"] = "";
        return run;
    }

    std::string m_runtime;
    std::unique_ptr<InstallerRun> m_weston;
};

TEST_F(HeadlessWayland, BoxSaysItsWordsOnStandardErrorAndTheRunEnds) {
    m_server.setScript({ScriptedResponse::status(500, "Internal Server Error")});
    InstallerRun run(onWayland(options()));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
    EXPECT_EQ(std::vector<std::string>{shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT)},
              run.messages());
    EXPECT_NE(std::string::npos,
              run.standardError().find(std::string("Warning: ") + SERVER_PROBLEM_TEXT))
        << run.standardError();
    EXPECT_TRUE(m_weston->running()) << "the compositor ended";
}

// The prompt cannot be answered: it counts as Cancel.
TEST_F(HeadlessWayland, PromptThatNoOneCanAnswerEndsTheRun) {
    m_server.setScript({ScriptedResponse::ok("VID=1&PID=2")});
    InstallerRun run(onWayland(options()));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
    EXPECT_EQ(std::vector<std::string>{shownMessage("Confirm", PROMPT_STYLE, CONNECT_DEVICE_TEXT)},
              run.messages());
    EXPECT_NE(std::string::npos,
              run.standardError().find(std::string("Confirm: ") + CONNECT_DEVICE_TEXT));
}

TEST_F(HeadlessWayland, WholeRunOpensThePackage) {
    const std::string content = package(1500000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun run(onWayland(recordingOptions(m_temp.path())));
    expectOpenedWhole(run, content);
    EXPECT_TRUE(m_weston->running()) << "the compositor ended";
}

}  // namespace
