#pragma once

#include "InstallerRun.h"
#include "ScriptedHttpServer.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <string>

// Identifiers of the emulated Corvane and the list entry that names it.
constexpr unsigned short CORVANE_VENDOR = 0xC0A7;
constexpr unsigned short CORVANE_PRODUCT = 0x0D11;
extern const char* const CORVANE_LIST;

const char* const SERVER_PROBLEM_TEXT =
    "Problems with the server connection. Please check your internet connection and run the "
    "installer again.";
const char* const CONNECT_DEVICE_TEXT = "Please connect the Corvane and run the installer again.";
const char* const DOWNLOAD_ERROR_TEXT =
    "There was a problem while trying to download latest Corvane driver.\nPlease check your "
    "internet connection and run the installer again.";

const char* const NOT_VERIFIED_TEXT =
    "The downloaded Corvane driver could not be verified and has been deleted.\nPlease run the "
    "installer again.";

// Where running the same installer again cannot help; with a vendor's page,
// " from PAGE." in place of the last ".".
const char* const NEWER_INSTALLER_TEXT =
    "The downloaded Corvane driver cannot be accepted by this installer and has been deleted.\n"
    "Running it again will not help: please get a newer Corvane Driver Installer.";

// Where later may help (the server not up to date, an old driver replayed),
// and where a clock is wrong.
const char* const OLDER_THAN_VERIFIED_TEXT =
    "The downloaded Corvane driver is older than one this computer has already verified, so it "
    "has been deleted.\nThe server may not be up to date yet, or an old driver was sent in its "
    "place: please run the installer again later.";
const char* const SIGNED_AHEAD_TEXT =
    "The downloaded Corvane driver is dated in the future, so it has been deleted.\nPlease check "
    "that this computer's date and time are right and run the installer again; if they are, try "
    "again tomorrow.";

const char* const INCOMPLETE_TEXT =
    "Corvane driver wasn't downloaded completely.\nProbably there was a internet connection "
    "problem ";

// The styles of the installer's boxes as GTK gets them: OK, or OK and Cancel,
// with the kind a screen reader announces (wxICON_WARNING, wxICON_QUESTION).
constexpr long WARNING_STYLE = 4 | 0x100;
constexpr long PROMPT_STYLE = 4 | 16 | 0x400;

// A message box as the test build records it: "caption|style|text", with each
// line feed of the text written as "\\n".
std::string shownMessage(const std::string& caption, long style, const std::string& text);

// Waits this long for a window of the installer to appear, and for it to end.
constexpr int WINDOW_TIMEOUT_MS = 20000;
constexpr int EXIT_TIMEOUT_MS = 60000;

// One installer run against a scripted server, with its own temporary directory.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;

    InstallerRun::Options options(std::vector<std::string> arguments = {},
                                  bool withCorvane = true) const;
    std::string packagePath() const { return m_temp.file("online.dmg"); }
    // Where the package is received until it is whole.
    std::string partialPath() const { return packagePath() + ".part"; }
    // Answers the message box titled caption with key; false if none appeared.
    bool answer(const std::string& caption, const std::string& key);

    ScriptedHttpServer m_server;
    TempDirectory m_temp{"oi-gui"};
    // The runs show themselves to assistive technology (see screen::accessibleTree).
    bool m_readByScreenReader = false;
    std::string m_corvaneFile;
};

// Waits until the file at path holds bytes bytes; false after a generous deadline.
bool waitForFileSize(const std::string& path, size_t bytes);

// A package of this many bytes that no shift or cut leaves unchanged.
std::string package(size_t bytes);

// An answer with content that takes 300 ms for every 100 bytes to arrive.
ScriptedResponse slowPackage(const std::string& content);

// A run in the language of a locale ("ja_JP.UTF-8"): LANG names it, and no
// other variable of the environment names another.
void speak(InstallerRun::Options* options, const std::string& locale);

// A whole run: the server names the emulated device, points to an address and
// serves the package; the open command records what it was given.
class EndToEnd : public InstallerTest {
protected:
    void serve(const std::string& address, const ScriptedResponse& packageAnswer);
    std::string packageAddress() const;
    // A run whose package goes into tmpdir.
    InstallerRun::Options recordingOptions(const std::string& tmpdir);
    // What the open command was given, "ARG:<argument>" a line.
    std::string opened() const;
    // The run ends with status 0 and no message, the package holds content
    // and was handed to the open command.
    void expectOpenedWhole(InstallerRun& run, const std::string& content);
    std::string openRecord() const { return m_temp.file("opened"); }
};

extern const std::string INCOMPLETE;
extern const std::string NOT_VERIFIED;
extern const std::string NEEDS_NEWER_INSTALLER;
extern const std::string OLDER_THAN_VERIFIED;
extern const std::string SIGNED_AHEAD;
extern const std::string DOWNLOAD_ERROR;
