#include "main.h"

#include "BuildSettings.h"
#include "DesktopIdentity.h"
#include "DevicePresence.h"
#include "DownloadWorker.h"
#include "Endings.h"
#include "HttpExchange.h"
#include "HttpFetch.h"
#include "NativePath.h"
#include "PartialPackage.h"
#include "PrivateFiles.h"
#include "ProgressWindow.h"
#include "ProxyNotice.h"
#include "RaiseRequest.h"
#include "StopRequest.h"
#include "SupportLog.h"
#include "TranslatedFormat.h"
#include "UpdateQuery.h"
#include "UserLanguage.h"
#include "UserMessage.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>

#include <unistd.h>

#include <system_error>
#include <thread>

#include <cstdio>
#include <ctime>

namespace {

const char* const CONFIRM_CAPTION = wxTRANSLATE("Confirm");
const char* const SERVER_PROBLEM_TEXT = wxTRANSLATE(
    "Problems with the server connection. Please check your internet connection and "
    "run the installer again.");
const char* const CONNECT_DEVICE_TEXT =
    wxTRANSLATE("Please connect the Corvane and run the installer again.");
const char* const NO_NEW_VERSION_TEXT =
    wxTRANSLATE("New version for download is not yet available.");
const char* const ALREADY_RUNNING_TEXT =
    wxTRANSLATE("The Corvane Driver Installer is already running.");
const char* const NO_PRIVATE_FOLDER_TEXT = wxTRANSLATE(
    // TRANSLATORS: %s is the temporary folder, which other users can change.
    "The Corvane driver cannot be downloaded safely: other users can change %s, and no "
    "folder of your own was found for it.\nPlease set TMPDIR to a folder that only you can "
    "write to and run the installer again.");

const char* const VERBOSE_SWITCH = "v";
// TRANSLATORS: %1$s is the device log's file name, %2$s the support log's,
// %3$s the cache folder; $TMPDIR stays as it is.
const char* const VERBOSE_HELP = wxTRANSLATE(
    "writes the device log %1$s and the support log %2$s to the download folder ($TMPDIR if "
    "only you can write to it, else %3$s)");

const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "h", "help", wxTRANSLATE("displays help on the command line parameters"),
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, VERBOSE_SWITCH, "verbose", VERBOSE_HELP, wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_SWITCH, "d", "developer", wxTRANSLATE("additionally set developer flag"),
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_SWITCH, nullptr, "version", wxTRANSLATE("prints the installer's version"),
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

const int RAISE_CHECK_INTERVAL_MS = 200;
const int USAGE_STATUS = 255;  // the usage was printed: help asked for, or an argument refused
const int CONTINUE = -1;

// Reads the command line before the toolkit starts, which needs a display:
// the usage (in the user's language) on standard error for -h, --help or an
// argument it refuses, ending with 255; the version on standard output for
// --version, ending with 0. CONTINUE for a run.
// Gives the parser the table's switches, in the user's language, the names
// of the files that -v writes filled in. Passed as text rather than as the
// table's narrow strings, which the parser would read in the C library's
// locale, where a translation may not be written.
void describeCommandLine(wxCmdLineParser& parser) {
    const std::vector<wxString> names{wxString(DEVICE_LOG_NAME), wxString(SUPPORT_LOG_NAME),
                                      wxString::FromUTF8(shownCacheFolder())};
    for (const wxCmdLineEntryDesc* entry = g_cmdLineDesc; entry->kind != wxCMD_LINE_NONE; ++entry) {
        const bool verbose =
            entry->shortName != nullptr && std::string(entry->shortName) == VERBOSE_SWITCH;
        parser.AddSwitch(entry->shortName != nullptr ? entry->shortName : "",
                         entry->longName != nullptr ? entry->longName : "",
                         verbose ? translatedText(entry->description, names)
                                 : wxGetTranslation(entry->description),
                         entry->flags);
    }
}

int commandLineEnding(int argc, char** argv) {
    // Without a started toolkit the parser's usage goes nowhere unless told.
    delete wxMessageOutput::Set(new wxMessageOutputStderr);
    wxCmdLineParser parser(argc, argv);
    describeCommandLine(parser);
    parser.SetSwitchChars("-");
    int ending = CONTINUE;
    if (parser.Parse(true) != 0) {
        ending = USAGE_STATUS;
    } else if (parser.Found("version")) {
        (void)std::printf("%s %s\n", OI_COMMAND_NAME, OI_INSTALLER_VERSION);
        ending = 0;
    }
    (void)std::fflush(nullptr);
    return ending;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(OnlineInstallerApp);

int main(int argc, char** argv) {
    // Before the toolkit, which may start threads of its own.
    initialiseHttp();
    // The toolkit's messages go to the standard error stream: the user sees at
    // most the one message box that ends the run, never a log window (nor
    // one that needs a display before the toolkit has one).
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The application object first, without the toolkit: the command line,
    // whose usage text is in the user's language, needs a display for neither.
    wxApp::SetInstance(new OnlineInstallerApp());
    useUserLanguage(wxStandardPaths::Get().GetExecutablePath());
    const int ending = commandLineEnding(argc, argv);
    if (ending != CONTINUE) return ending;
    return wxEntry(argc, argv);
}

bool OnlineInstallerApp::OnInit() {
    // The toolkit's start makes a log target of its own (windows for errors):
    // its messages go to the standard error stream again.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    useDesktopIdentity();                // in the user's language, before any window
    if (!wxApp::OnInit()) return false;  // help shown or argument rejected: nothing else happens
    // Everything the run is told from outside, read once.
    stopOnTermination();
    m_settings = buildSettings();
    m_settings.http.proxy = proxyFromEnvironmentSaid(m_settings.http.limits.connect);
    takeDownloadFolder();
    // The window is there from now on, saying what the run waits for; the
    // server and the devices are asked beside the main loop.
    m_frame = new OIFrame(toolkitPath(m_settings.openCommand),
                          wxString::FromUTF8(m_settings.vendorDownloadPage));
    m_frame->Centre(wxBOTH);
    SetTopWindow(m_frame);
    m_raiseCheck.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (raiseRequested() && m_frame->IsShown()) {
            logStep("another start asked for the window: it comes to the front");
            m_frame->Raise();
        }
        // SIGTERM ends the run as the window's close does.
        if (runStopRequest().requested()) m_frame->stopRun();
    });
    m_raiseCheck.Start(RAISE_CHECK_INTERVAL_MS);
    lookForDevice(false);
    return true;
}

template <class Work, class Done>
void OnlineInstallerApp::inBackground(Work work, Done done) {
    try {
        std::thread([this, work, done] {
            auto result = work();
            CallAfter([done, result] { done(result); });
        }).detach();
    } catch (const std::system_error&) {
        logFailure("a thread could not start: Can't start thread!");
        m_frame->OnHide();
        showWarning(wxGetTranslation(DOWNLOAD_ERROR_TEXT));
        endInstaller();
    }
}

void OnlineInstallerApp::lookForDevice(bool again) {
    m_frame->showStage(ProgressStage::LookingForDevice);
    inBackground([this] { return checkMouseConnection(); },
                 [this, again](int result) { deviceChecked(result, again); });
}

// Asks the user to plug the device in for as long as none is found; once she
// has been asked, a list that does not come counts as no device found.
void OnlineInstallerApp::deviceChecked(int result, bool again) {
    if (result == MOUSE_CONNECTED) return askForNewestDriver();
    m_frame->OnHide();
    if (result == MOUSE_LIST_UNAVAILABLE && !again) {
        showWarning(wxGetTranslation(SERVER_PROBLEM_TEXT));
        endInstaller();
    }
    if (showQuestion(wxGetTranslation(CONNECT_DEVICE_TEXT), wxGetTranslation(CONFIRM_CAPTION)) !=
        wxOK)
        endInstaller();
    lookForDevice(true);
}

void OnlineInstallerApp::askForNewestDriver() {
    m_frame->showStage(ProgressStage::AskingForDriver);
    const std::string query = updateQueryPath(localUtcOffsetHours(), m_developerFlag,
                                              m_settings.updateOs, m_settings.updateQueryBuild);
    logStep("the update query: " + query);
    inBackground([this, query] { return fetchFromUpdateServer(query); },
                 [this](const HttpText& answer) { answerCame(answer); });
}

// Hands the answer's address to the worker, or tells the user why there is none.
void OnlineInstallerApp::answerCame(const HttpText& answer) {
    const std::string extension = packageExtension(m_settings.packageFileName);
    const std::optional<std::string> address =
        answer.answered ? findDownloadAddress(answer.body, extension) : std::nullopt;
    if (!answer.answered) {
        logFailure("the update query got no answer: " + answer.problem);
    } else if (!address) {
        logFailure("the answer names no download address (url= and an address ending in " +
                   extension + "): \"" + answer.body + "\"");
    }
    if (!address) {
        m_frame->OnHide();
        showWarning(wxGetTranslation(answer.answered ? NO_NEW_VERSION_TEXT : SERVER_PROBLEM_TEXT));
        endInstaller();
    }
    logStep("the answer's address: " + shownAddressText(*address));
    m_frame->OnStart();
    startDownload(*address);
}

// Chooses the folder for the package and takes the lock of the runs there
// (with -v the support log starts there), or ends the run.
void OnlineInstallerApp::takeDownloadFolder() {
    std::string why;
    const std::string folder = downloadFolder(&why);
    if (folder.empty()) {
        // Another user could put her own file where the package goes: nothing
        // is written, nothing fetched.
        logFailure("no folder to download to: " + why);
        showWarning(translatedText(NO_PRIVATE_FOLDER_TEXT, {toolkitPath(temporaryDirectory())}));
        endInstaller();
    }
    listenForRaiseRequests();
    const RunLock lock = lockInstallerRuns(folder);
    if (!lock.taken) {
        // The other run owns the package and the logs: none is touched. Its
        // window then comes to the front, where the user looks for it.
        logFailure("another run of the installer holds the lock in " + folder);
        showWarning(wxGetTranslation(ALREADY_RUNNING_TEXT));
        askToRaise(lock.holder);
        endInstaller();
    }
    if (m_verbose) {
        startSupportLog(folder + "/" + SUPPORT_LOG_NAME);
        logStep("download folder: " + folder + " (" + why + ")");
    }
    m_downloadPath = folder + "/" + m_settings.packageFileName;
    // Whatever stands there (a link itself, not its target) an earlier run, or
    // anyone else, left: nothing of it is used.
    ::unlink(m_downloadPath.c_str());
    removeStalePartial(m_downloadPath, std::time(nullptr));
}

// The worker reports to the window from here on; the main loop carries the run.
void OnlineInstallerApp::startDownload(const std::string& downloadAddress) {
    DownloadOptions options(m_settings);
    options.developerChannel = m_developerFlag;  // -d asks for the developer's package
    options.tlsOnly = m_settings.updateScheme == TLS_SCHEME;
    if (!options.publicKey.empty()) {
        options.stateFolder = userStateFolder();
        if (options.stateFolder.empty()) {
            // The package is judged as well as ever; only the guard against an
            // older release is missing, and the user should know it.
            logFailure(
                "no private state folder of the user's (XDG_STATE_HOME, ~/.local/state): "
                "releases older than one verified before are not refused on this computer");
        }
    }
    options.http.stop = &runStopRequest();
    MyWorkerThread* worker = new MyWorkerThread(m_frame, downloadAddress, m_downloadPath, options,
                                                m_frame->receivedBytes());
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        logFailure("the download thread could not start: Can't start thread!");
        // No event will ever come: the user is told, instead of a window that
        // pulses for ever.
        m_frame->OnHide();
        showWarning(wxGetTranslation(DOWNLOAD_ERROR_TEXT));
        endInstaller();
    }
    m_frame->downloadStarted(runStopRequest());
}

int OnlineInstallerApp::OnExit() { endInstaller(); }

HttpText OnlineInstallerApp::fetchFromUpdateServer(const std::string& path) const {
    return fetchText(serverAddress(m_settings.updateScheme, m_settings.updateHost, path),
                     m_settings.http);
}

void OnlineInstallerApp::startSupportLog(const std::string& path) const {
    if (!openSupportLog(path)) {
        logFailure("the support log " + path + " could not be created; the run goes on without it");
        return;
    }
    logStep(std::string(OI_COMMAND_NAME) + " " + OI_INSTALLER_VERSION + " started with -v" +
            (m_developerFlag ? " -d" : ""));
}

void OnlineInstallerApp::OnInitCmdLine(wxCmdLineParser& parser) {
    describeCommandLine(parser);
    parser.SetSwitchChars("-");
}

bool OnlineInstallerApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    m_developerFlag = parser.Found("d");
    m_verbose = parser.Found("v");
    return true;
}
