// The installer's start: command line, stale package, device check and prompt.
#include "GuiTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Built with the same helper that the expected texts elsewhere use, so a test compares caption,
// style and wording in one string. A box with the right text but a wrong button or icon style
// fails too.
const std::string SERVER_PROBLEM = shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT);
// The prompt's style carries the Cancel bit (16) that the warning's lacks, so this record also
// shows that the user was offered a way out.
const std::string CONNECT_DEVICE = shownMessage("Confirm", PROMPT_STYLE, CONNECT_DEVICE_TEXT);

// One command line that the installer refuses, or answers with its usage text alone; name becomes
// the suffix of the test's name.
struct RejectedCommandLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* expectedError;  // "" when only the usage text is printed
};

class CommandLineStop : public InstallerTest,
                        public ::testing::WithParamInterface<RejectedCommandLine> {};

// The test scripts no answers and presses no key: the run has to end by itself, before it cleans
// up, contacts the server or shows a box.
TEST_P(CommandLineStop, PrintsUsageAndEndsWith255BeforeAnythingElse) {
    // A run that gets past its command line deletes an old package at this path, as later tests
    // expect. Finding the text unchanged at the end therefore shows that the stop came before the
    // cleanup.
    writeFile(packagePath(), "stale");
    InstallerRun run(options(GetParam().arguments));
    ASSERT_EQ(255, run.waitForExit(EXIT_TIMEOUT_MS));
    const std::string error = run.standardError();
    EXPECT_NE(std::string::npos, error.find("Usage:")) << error;
    EXPECT_NE(std::string::npos, error.find("displays help on the command line parameters"));
    EXPECT_NE(std::string::npos,
              error.find("writes the device log connectedDevicesLibusb.txt and the support log "
                         "corvane-online-installer.log to the download folder"));
    EXPECT_NE(std::string::npos, error.find("additionally set developer flag"));
    // For the help rows the expected text is "", which find locates at position 0, so this line
    // adds nothing there and the usage checks above carry the test.
    EXPECT_NE(std::string::npos, error.find(GetParam().expectedError)) << error;
    EXPECT_TRUE(run.messages().empty());
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ("stale", readFile(packagePath()));
}

// Rows differ in what stops them: a request for help, also after a valid switch, an unknown
// option, or a word where none is taken. "/v" belongs to the last kind: it must count as a stray
// word and not as "-v".
const RejectedCommandLine REJECTED[] = {
    {"short_help", {"-h"}, ""},
    {"long_help", {"--help"}, ""},
    {"help_after_a_switch", {"-v", "-h"}, ""},
    {"unknown_switch", {"-x"}, "Unknown option 'x'"},
    {"stray_word", {"foo"}, "Unexpected parameter"},
    {"slash_is_no_switch_char", {"/v"}, "Unexpected parameter"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineStop, ::testing::ValuesIn(REJECTED),
                         [](const ::testing::TestParamInfo<RejectedCommandLine>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name just once per suite, so a new row needs a name of that
                             // form.
                             return std::string(info.param.name);
                         });

// Without a display: the command line is read before the toolkit starts, so
// help, a refused argument and the version need none.
struct HeadlessCommandLine {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    // Compared as a whole, so even an extra line feed fails. The version rows join
    // OI_EXPECTED_VERSION to the literals around it, which works only while the macro is itself a
    // string literal.
    const char* standardOutput;
    // Only searched for, unlike standardOutput; "" matches any text.
    const char* inStandardError;
};

// Help and version can be given together: with "-h" first the usage text wins, with status 255 and
// nothing on standard output.
const HeadlessCommandLine HEADLESS[] = {
    {"version", {"--version"}, 0, "corvane-online-installer " OI_EXPECTED_VERSION "\n", ""},
    {"version_after_a_switch",
     {"-v", "--version"},
     0,
     "corvane-online-installer " OI_EXPECTED_VERSION "\n",
     ""},
    {"short_help", {"-h"}, 255, "", "Usage:"},
    {"long_help", {"--help"}, 255, "", "--version"},
    {"unknown_switch", {"-x"}, 255, "", "Unknown option 'x'"},
    {"help_before_the_version", {"-h", "--version"}, 255, "", "Usage:"},
};

class CommandLineWithoutDisplay : public InstallerTest,
                                  public ::testing::WithParamInterface<HeadlessCommandLine> {};

TEST_P(CommandLineWithoutDisplay, NeedsNoToolkit) {
    writeFile(packagePath(), "stale");
    InstallerRun::Options headless = options(GetParam().arguments);
    // GTK can reach a display through X11 or Wayland, so both variables are emptied; with one
    // left, the run might still find a display on a desktop machine.
    headless.environment["DISPLAY"] = "";
    headless.environment["WAYLAND_DISPLAY"] = "";
    InstallerRun run(headless);
    ASSERT_EQ(GetParam().status, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
    EXPECT_EQ(GetParam().standardOutput, run.standardOutput());
    const std::string error = run.standardError();
    EXPECT_NE(std::string::npos, error.find(GetParam().inStandardError)) << error;
    EXPECT_EQ(std::string::npos, error.find("GTK")) << error;
    // Rows with status 255 print their usage text to standard error, so only the successful ones
    // can be held to complete silence there.
    if (GetParam().status == 0) {
        EXPECT_EQ("", error);
    }
    EXPECT_TRUE(run.messages().empty());
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ("stale", readFile(packagePath()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineWithoutDisplay, ::testing::ValuesIn(HEADLESS),
                         [](const ::testing::TestParamInfo<HeadlessCommandLine>& info) {
                             return std::string(info.param.name);
                         });

// The parameter is the argument list itself and has no name field, so the suite below passes no
// name generator and GoogleTest numbers its cases from 0.
class AcceptedCommandLine : public InstallerTest,
                            public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(AcceptedCommandLine, GoesOnToTheDeviceCheck) {
    // An empty list with status 200 counts as a server problem, not as a missing device, so the
    // run ends at one warning. That gives a short way to prove that the switches were accepted:
    // one request and no prompt.
    m_server.setScript({ScriptedResponse::ok("")});
    InstallerRun run(options(GetParam()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{SERVER_PROBLEM}, run.messages());
    EXPECT_EQ(1u, m_server.requests().size());
}

INSTANTIATE_TEST_SUITE_P(Switches, AcceptedCommandLine,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-v", "-d"},
                                           std::vector<std::string>{"-d", "-v"},
                                           std::vector<std::string>{"--developer", "--verbose"}));

TEST_F(InstallerTest, UnreachableServerGivesOneWarningAndRemovesTheStalePackage) {
    writeFile(packagePath(), "stale");
    InstallerRun::Options unreachable = options();
    // Sends the run to a port that refuses connections instead of to m_server. The old package
    // must be gone all the same, so its removal cannot wait for an answer from the server.
    unreachable.environment["OI_TEST_UPDATE_HOST"] = "127.0.0.1:" + std::to_string(refusedPort());
    InstallerRun run(unreachable);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{SERVER_PROBLEM}, run.messages());
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST_F(InstallerTest, ServerErrorAtTheFirstCheckWritesNoDeviceLog) {
    // The error's body names the Corvane, so a run that read it regardless of the status would
    // detect the device and, with "-v", write the device log. Both checks below would then fail.
    m_server.setScript({ScriptedResponse::status(500, "Internal Server Error", CORVANE_LIST)});
    InstallerRun run(options({"-v"}));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{SERVER_PROBLEM}, run.messages());
    EXPECT_FALSE(pathExists(m_temp.file("connectedDevicesLibusb.txt")));
}

TEST_F(InstallerTest, StalePackageLinkIsRemovedWithoutTouchingItsTarget) {
    const std::string target = m_temp.file("target");
    writeFile(target, "not ours");
    // Removal has to act on the link itself. Deleting, truncating or writing through it would
    // change the target, which is read back at the end.
    ASSERT_EQ(0, ::symlink(target.c_str(), packagePath().c_str()));
    InstallerRun::Options run = options();
    run.environment["TMPDIR"] = m_temp.path() + "/";  // a trailing slash changes nothing
    m_server.setScript({ScriptedResponse::ok("")});
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_FALSE(pathExists(packagePath()));
    EXPECT_EQ("not ours", readFile(target));
}

// A test for existence that follows links reports a dangling link as absent. The installer must
// remove the link even so, or it would still occupy the path where the package goes.
TEST_F(InstallerTest, DanglingLinkAtThePackagePathIsRemoved) {
    ASSERT_EQ(0, ::symlink(m_temp.file("nowhere").c_str(), packagePath().c_str()));
    m_server.setScript({ScriptedResponse::ok("")});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_FALSE(pathExists(packagePath()));
}

// The update query that follows a successful device check is answered
// without an address, so the run ends at the "not yet available" warning.
const std::string NO_NEW_VERSION =
    shownMessage("Warning", WARNING_STYLE, "New version for download is not yet available.");
// Usable answers in these tests have the form "version=2 url=|ADDRESS|"; this one has no such
// part, so nothing is downloaded.
const ScriptedResponse NO_ADDRESS = ScriptedResponse::ok("no address");

TEST_F(InstallerTest, SupportedDeviceGoesOnWithoutAPrompt) {
    // The Corvane's entry comes second, after "#", and is followed by a line feed. A search that
    // stopped at the first entry or tripped over the line end would bring up the "Confirm" prompt,
    // and the wait for "Warning" would fail.
    m_server.setScript(
        {ScriptedResponse::ok(std::string("VID=1&PID=2#") + CORVANE_LIST + "\n"), NO_ADDRESS});
    InstallerRun run(options({"-v"}));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{NO_NEW_VERSION}, run.messages());
    ASSERT_EQ(2u, m_server.requests().size());
    // Position 0 means that the request starts with this text. The count asserted before it keeps
    // the index valid.
    EXPECT_EQ(0u, m_server.requests()[1].find("GET /?a=OnlineInstaller-Master"));
    // The log names the detected device alone, not the list's other entry, with each identifier as
    // four lowercase hex digits: 0x0D11 becomes 0x0d11.
    EXPECT_EQ("Device detected by libusb:\nVID=0xc0a7 PID=0x0d11\n",
              readFile(m_temp.file("connectedDevicesLibusb.txt")));
}

TEST_F(InstallerTest, NoDeviceLogWithoutTheVerboseSwitch) {
    // Text from before the run shows more than a missing file would: without "-v" an existing log
    // must be neither emptied, extended nor deleted.
    writeFile(m_temp.file("connectedDevicesLibusb.txt"), "from an earlier run\n");
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST), NO_ADDRESS});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ("from an earlier run\n", readFile(m_temp.file("connectedDevicesLibusb.txt")));
}

// Something other than a file at the device log's path: the log is skipped,
// and the run goes on as without the verbose switch.
class DeviceLogPathTaken : public InstallerTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(DeviceLogPathTaken, NeitherBlocksNorBreaksTheStart) {
    const std::string log = m_temp.file("connectedDevicesLibusb.txt");
    if (S_ISFIFO(GetParam())) {
        // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
        // here. An installer that opened it that way would hang, and its warning would never
        // appear.
        ASSERT_EQ(0, ::mkfifo(log.c_str(), 0600));
    } else {
        ASSERT_EQ(0, ::mkdir(log.c_str(), 0700));
    }
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST), NO_ADDRESS});
    InstallerRun run(options({"-v"}));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{NO_NEW_VERSION}, run.messages());
    struct stat info;
    ASSERT_EQ(0, ::lstat(log.c_str(), &info));
    // The parameter holds only file type bits, so the mode is masked before comparing. An equal
    // type shows that the FIFO or directory was not replaced by a regular log file.
    EXPECT_EQ(GetParam(), info.st_mode & S_IFMT);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceLogPathTaken, ::testing::Values(S_IFIFO, S_IFDIR),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             return std::string(S_ISFIFO(info.param) ? "fifo" : "directory");
                         });

// Escape stands for Cancel. The single request shows that cancelling triggers no further check,
// and the missing package that the cleanup happens even in a run that downloads nothing.
TEST_F(InstallerTest, CancellingThePromptEnds) {
    writeFile(packagePath(), "stale");
    m_server.setScript({ScriptedResponse::ok("VID=1&PID=2")});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Confirm", "Escape"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{CONNECT_DEVICE}, run.messages());
    EXPECT_EQ(1u, m_server.requests().size());
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST_F(InstallerTest, OkChecksAgainUntilTheDeviceIsPluggedIn) {
    // The list changes between requests, as if the device were plugged in
    // while the prompt was up.
    m_server.setScript({ScriptedResponse::ok("VID=1&PID=2"), ScriptedResponse::ok("VID=3&PID=4"),
                        ScriptedResponse::ok(CORVANE_LIST), NO_ADDRESS});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Confirm", "Return"));
    ASSERT_TRUE(answer("Confirm", "Return"));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    // The extra parentheses keep the preprocessor from taking the commas between the braces as
    // separators of macro arguments.
    EXPECT_EQ((std::vector<std::string>{CONNECT_DEVICE, CONNECT_DEVICE, NO_NEW_VERSION}),
              run.messages());
    EXPECT_EQ(4u, m_server.requests().size());
}

// A server error at the first check ends the run with a warning, but after a prompt the same error
// only brings the prompt back, so the user can try again or cancel. Escape then ends the run, with
// no warning recorded.
TEST_F(InstallerTest, RecheckWithTheServerDownPromptsAgain) {
    m_server.setScript({ScriptedResponse::ok("VID=1&PID=2"),
                        ScriptedResponse::status(500, "Internal Server Error")});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Confirm", "Return"));
    ASSERT_TRUE(answer("Confirm", "Escape"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ((std::vector<std::string>{CONNECT_DEVICE, CONNECT_DEVICE}), run.messages());
}

}  // namespace
