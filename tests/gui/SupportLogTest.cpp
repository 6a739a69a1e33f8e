// The support log: each failure that a user meets leaves, with -v, a log that
// names its cause, and says it on standard error in the same words.
#include "GuiTestSupport.h"
#include "TlsFileServer.h"

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

// Runs the installer with -v against failures set up one by one, and checks that the log and
// standard error name each cause in the same words. Each row of a table fills in an Arrangement
// (server script, environment, helper servers), and only then is the installer started, its box
// answered and its exit awaited. The log is read after that exit. Two further tests take the steps
// of a successful run in order, and a failing run without -v, which must leave no log.
const char* const LOG_NAME = "corvane-online-installer.log";
// Only the signature_missing row uses this key. The signature request there is answered with 404,
// so no signature is ever checked against it.
const char* const SAMPLE_KEY = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

// What a case sets up: the scripted server's answers and the run's options;
// servers of its own live as long as the run.
struct Arrangement {
    // server and run are references: what a row changes here is what the test then runs with.
    ScriptedHttpServer& server;
    InstallerRun::Options& run;
    const TempDirectory& temp;
    std::string packageAddress;
    // shared_ptr<void> lets objects of different types share one list and still be destroyed as
    // what they are. The test declares the Arrangement before the installer, so these outlive it.
    std::vector<std::shared_ptr<void>> keep;
};

// One failure and the traces it must leave. The first entry of cause finds the log line, so it
// must occur in exactly one line; the further entries are looked for in that same line and hold
// what follows a varying part, such as a port.
struct FailureRow {
    const char* name;
    const char* caption;  // the box the run ends at, answered with key
    const char* key;
    std::function<void(Arrangement&)> arrange;
    // Said in the log's line for the failure and, in the same words, on
    // standard error; "PACKAGE" stands for the package's path.
    std::vector<std::string> cause;
};

// The answers stand in the order of the installer's requests: the device list, the update query,
// the package. A row that needs a signature answer appends it as the fourth.
std::vector<ScriptedResponse> upToThePackage(const Arrangement& a, ScriptedResponse answer) {
    return {ScriptedResponse::ok(CORVANE_LIST),
            ScriptedResponse::ok("version=2 url=|" + a.packageAddress + "|\n"), std::move(answer)};
}

// The answer is built from all 300000 bytes before sendOnly limits it, so the full size is
// announced while only 100000 bytes arrive. The row expects both numbers in the log.
ScriptedResponse cutPackage() {
    ScriptedResponse cut = ScriptedResponse::ok(package(300000));
    cut.sendOnly = 100000;
    return cut;
}

const FailureRow FAILURE_ROWS[] = {
    {"no_answer",
     "Warning",
     "Return",
     [](Arrangement& a) {
         // The list request must fail to connect. The expected text "onnect" leaves out the first
         // letter, so it matches "Connect" as well as "connect".
         a.run.environment["OI_TEST_UPDATE_HOST"] = "127.0.0.1:" + std::to_string(refusedPort());
     },
     {"the device list did not come: ", "onnect"}},
    {"untrusted_certificate",
     "Warning",
     "Return",
     [](Arrangement& a) {
         auto certificates = std::make_shared<TestCertificates>(a.temp);
         auto server = std::make_shared<TlsFileServer>(a.temp, *certificates, "untrusted");
         // The list is there to be fetched, so the certificate is the only thing that can stop the
         // request.
         server->serve("/onlineinstaller_list", CORVANE_LIST);
         a.run.environment["OI_TEST_CA_BUNDLE"] = certificates->authority();
         a.run.environment["OI_TEST_UPDATE_SCHEME"] = "https";
         a.run.environment["OI_TEST_UPDATE_HOST"] = server->hostAndPort();
         // Without this both objects would be destroyed when the lambda returns, before the
         // installer starts, and the run would meet a closed port instead of a bad certificate.
         a.keep = {certificates, server};
     },
     {"the device list did not come: https://127.0.0.1:",
      "/onlineinstaller_list: SSL certificate problem"}},
    {"no_supported_device",
     "Confirm",
     "Escape",
     [](Arrangement& a) { a.server.setScript({ScriptedResponse::ok("VID=1&PID=2")}); },
     {"no supported device is attached: the list names VID=1&PID=2; the USB devices are "
      "VID=49319&PID=3345"}},
    {"no_address",
     "Warning",
     "Return",
     [](Arrangement& a) {
         a.server.setScript({ScriptedResponse::ok(CORVANE_LIST), ScriptedResponse::ok("nothing")});
     },
     {"the answer names no download address (url= and an address ending in .dmg): \"nothing\""}},
    {"package_not_found",
     "Warning",
     "Return",
     [](Arrangement& a) {
         a.server.setScript(upToThePackage(a, ScriptedResponse::status(404, "Not Found")));
     },
     {"the package request got no answer: http://127.0.0.1:", "/online.dmg: HTTP status 404"}},
    {"package_cut_short",
     "Warning",
     "Return",
     [](Arrangement& a) { a.server.setScript(upToThePackage(a, cutPackage())); },
     {"the package is incomplete: 100000 bytes of 300000 announced; the transfer ended early"}},
    {"signature_missing",
     "Warning",
     "Return",
     [](Arrangement& a) {
         std::vector<ScriptedResponse> script =
             upToThePackage(a, ScriptedResponse::ok(package(1000)));
         // The fourth answer goes to the signature request, which the installer makes because the
         // next lines give it a public key.
         script.push_back(ScriptedResponse::status(404, "Not Found"));
         a.server.setScript(script);
         a.run.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] = SAMPLE_KEY;
     },
     {"the package's signature did not verify: no whole signature came: http://127.0.0.1:",
      "/online.dmg.minisig: HTTP status 404"}},
    {"save_failed",
     "Warning",
     "Return",
     [](Arrangement& a) {
         ::mkdir(a.temp.file("online.dmg.part").c_str(), 0700);  // what stands there stays
         // The package itself arrives whole, so the directory in the way is the only cause of
         // failure.
         a.server.setScript(upToThePackage(a, ScriptedResponse::ok(package(1000))));
     },
     {"the package could not be saved to PACKAGE: it could not be created: File exists"}},
    {"open_failed",
     "Warning",
     "Return",
     [](Arrangement& a) {
         a.server.setScript(upToThePackage(a, ScriptedResponse::ok(package(1000))));
         // The open command's exit status; the same 3 must come back in the logged line.
         a.run.environment["OI_TEST_OPEN_STATUS"] = "3";
     },
     {"the open command ", " PACKAGE ended with status 3"}},
};

// Replaces the first placeholder only; 7 is the length of "PACKAGE". The search minds case, so in
// "the package could not be saved to PACKAGE: ..." the lower-case word stays. Text without the
// placeholder comes back unchanged.
std::string withPackagePath(std::string text, const std::string& path) {
    const std::size_t at = text.find("PACKAGE");
    return at == std::string::npos ? text : text.replace(at, 7, path);
}

// The log's line that holds text, without the time before it; "" if none.
std::string loggedStep(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) {
            // Cuts through the first space, which relies on the time holding no space itself. In a
            // line without any space, find gives npos, npos + 1 wraps to 0, and the whole line is
            // returned.
            return line.substr(line.find(' ') + 1);
        }
    }
    return std::string();
}

// The lines that the installer itself wrote on standard error; the toolkit
// and GTK may add warnings of their own on some machines.
std::vector<std::string> installersOwnLines(const std::string& error) {
    std::vector<std::string> own;
    std::size_t start = 0;
    // Only lines ended by a newline are seen; text after the last newline is left out.
    for (std::size_t end = error.find('\n'); end != std::string::npos;
         start = end + 1, end = error.find('\n', start)) {
        const std::string line = error.substr(start, end - start);
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind("corvane-online-installer: ", 0) == 0) {
            own.push_back(line);
        }
    }
    return own;
}

class SupportLog : public EndToEnd, public ::testing::WithParamInterface<FailureRow> {
protected:
    std::string logPath() const { return m_temp.file(LOG_NAME); }
};

TEST_P(SupportLog, NamesTheCauseInTheLogAndOnStandardError) {
    const FailureRow& row = GetParam();
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.arguments = {"-v"};
    // The row must change the options before the installer is built from them on the next lines.
    Arrangement arrangement{m_server, run, m_temp, packageAddress(), {}};
    row.arrange(arrangement);
    InstallerRun installer(run);
    ASSERT_TRUE(answer(row.caption, row.key));
    // A reported failure still ends with exit status 0. Waiting for the exit also means that the
    // log and standard error are complete when read.
    ASSERT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS)) << installer.standardError();
    const std::vector<std::string> lines = readLines(logPath());
    const std::string failure = loggedStep(lines, withPackagePath(row.cause[0], packagePath()));
    ASSERT_FALSE(failure.empty()) << readFile(logPath());
    const std::string cause = withPackagePath(row.cause[0], packagePath());
    // Counts over all lines, since loggedStep stops at the first match and would not notice a
    // repeated message.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                   return line.find(cause) != std::string::npos;
                               }))
        << "the failure is said once:\n"
        << readFile(logPath());
    for (const std::string& part : row.cause) {
        EXPECT_NE(std::string::npos, failure.find(withPackagePath(part, packagePath()))) << failure;
    }
    // The prefix, the whole logged text and the newline must stand together, so standard error can
    // neither shorten nor extend the logged wording.
    EXPECT_NE(std::string::npos,
              installer.standardError().find("corvane-online-installer: " + failure + "\n"))
        << installer.standardError();
    struct stat info {};
    // lstat does not follow a symbolic link, so the mode checked is that of the log's own entry.
    // The mask 07777 takes in the set-id and sticky bits too.
    ASSERT_EQ(0, ::lstat(logPath().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    // Position 0 means that the line begins with "20", the first digits of the year.
    EXPECT_EQ(0u, lines.at(0).find("20")) << "every line starts with its time: " << lines.at(0);
}

INSTANTIATE_TEST_SUITE_P(Failures, SupportLog, ::testing::ValuesIn(FAILURE_ROWS),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A whole run, step by step: what support needs to follow it.
TEST_F(EndToEnd, SupportLogFollowsAWholeRunAndReplacesTheLastOne) {
    const std::string log = m_temp.file(LOG_NAME);
    writeFile(log, "an earlier run's log\n");
    const std::string content = package(300000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options run = recordingOptions(m_temp.path());
    run.arguments = {"-v"};
    InstallerRun installer(run);
    ASSERT_EQ(0, installer.waitForExit(30000)) << installer.standardError();
    const std::string server = "http://" + m_server.hostAndPort();
    const std::vector<std::string> lines = readLines(log);
    const std::string steps[] = {
        "corvane-online-installer " OI_EXPECTED_VERSION " started with -v",
        "download folder: " + m_temp.path() + " (the temporary directory, which is private)",
        "GET " + server + "/onlineinstaller_list: HTTP 200, 18 bytes in ",
        "a supported device is attached: the list names VID=49319&PID=3345",
        "the update query: /?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+",
        "GET " + server + "/?...: HTTP 200, ",
        "the answer's address: " + packageAddress(),
        "downloading " + packageAddress() + " to " + packagePath(),
        "GET " + packageAddress() + ": HTTP 200, 300000 bytes in ",
        "the package is whole: 300000 bytes, not signed",
        "the run: checking the package -> handing the package on",
        "opening the package: ",
        "the open command ended with status 0",
        "the run ends",
    };
    size_t next = 0;
    for (const std::string& step : steps) {
        while (next < lines.size() && lines[next].find(step) == std::string::npos) {
            ++next;
        }
        ASSERT_LT(next, lines.size()) << "no line, in order, with \"" << step << "\":\n"
                                      << readFile(log);
    }
    EXPECT_EQ(std::string::npos, readFile(log).find("earlier run"));
    EXPECT_TRUE(installersOwnLines(installer.standardError()).empty()) << installer.standardError();
}

// Without -v nothing is written, but the cause is said all the same.
TEST_F(EndToEnd, WithoutTheSwitchTheCauseIsSaidButNoLogIsWritten) {
    serve(packageAddress(), ScriptedResponse::status(404, "Not Found"));
    InstallerRun installer(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    ASSERT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    // Comparing the whole vector also proves that the installer wrote no second line of its own.
    EXPECT_EQ(std::vector<std::string>{"corvane-online-installer: the package request got no "
                                       "answer: " +
                                       packageAddress() + ": HTTP status 404"},
              installersOwnLines(installer.standardError()))
        << installer.standardError();
    EXPECT_FALSE(pathExists(m_temp.file(LOG_NAME)));
}

}  // namespace

namespace {

ScriptedResponse movedTo(const std::string& location) {
    ScriptedResponse moved = ScriptedResponse::status(302, "Found");
    moved.head += "Location: " + location + "\r\n";
    return moved;
}

// What a server says reaches a person only as it can be read: a refused
// redirect's credentials, in whatever form a browser would read them, are
// never shown, and characters that turn or break the text around them are
// each a "?", in the log and on standard error alike.
TEST_F(EndToEnd, ServerTextIsShownWithoutCredentialsOrInvisibleCharacters) {
    const struct {
        const char* name;
        ScriptedResponse answer;
        const char* hidden;
    } cases[] = {
        {"slash_backslash", movedTo("http:/\\user:s3cret@127.0.0.1:1/online.dmg"), "s3cret"},
        {"two_backslashes", movedTo("http:\\\\user:s3cret@127.0.0.1:1/online.dmg"), "s3cret"},
        {"no_slashes", movedTo("http:user:s3cret@127.0.0.1:1/online.dmg"), "s3cret"},
        {"ftp_with_credentials", movedTo("ftp://user:s3cret@127.0.0.1/x.dmg"), "s3cret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(packageAddress(), c.answer);
        InstallerRun::Options run = recordingOptions(m_temp.path());
        run.arguments = {"-v"};
        InstallerRun installer(run);
        ASSERT_TRUE(answer("Warning", "Return"));
        ASSERT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
        const std::string log = readFile(m_temp.file(LOG_NAME));
        EXPECT_NE(std::string::npos, log.find("127.0.0.1")) << log;
        EXPECT_EQ(std::string::npos, log.find(c.hidden)) << log;
        EXPECT_EQ(std::string::npos, installer.standardError().find(c.hidden))
            << installer.standardError();
    }

    // An answer without an address, with a right-to-left override, an
    // isolate, a line separator and a byte order mark in it.
    const std::string invisible[] = {"\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\xa8",
                                     "\xef\xbb\xbf"};
    m_server.setScript(
        {ScriptedResponse::ok(CORVANE_LIST),
         ScriptedResponse::ok(invisible[3] + std::string("nothing ") + invisible[0] + "gpj.exe " +
                              invisible[1] + "x" + invisible[2] + "y")});
    InstallerRun::Options run = options({"-v"});
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    ASSERT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    const std::string log = readFile(m_temp.file(LOG_NAME));
    EXPECT_NE(std::string::npos, log.find("\"?nothing ?gpj.exe ?x?y\"")) << log;
    EXPECT_NE(std::string::npos, installer.standardError().find("\"?nothing ?gpj.exe ?x?y\""))
        << installer.standardError();
    for (const std::string& character : invisible) {
        EXPECT_EQ(std::string::npos, log.find(character));
        EXPECT_EQ(std::string::npos, installer.standardError().find(character));
    }
}

}  // namespace
