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
#include "RunStages.h"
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
// The finished state is on the screen at least this long.
const int FINISHED_SHOWN_MS = 1000;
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
    useDesktopIdentity();  // in the user's language, before any window
    useLayoutDirection(userLanguageIsRightToLeft());
    if (!wxApp::OnInit()) return false;  // help shown or argument rejected: nothing else happens
    // Everything the run is told from outside, read once.
    stopOnTermination();
    m_settings = buildSettings();
    m_settings.http.proxy = proxyFromEnvironmentSaid(m_settings.http.limits.connect);
    // The window, shown once the folder is taken, says what the run waits
    // for; the server and the devices are asked beside the main loop.
    m_frame = new OIFrame(toolkitPath(m_settings.openCommand),
                          wxString::FromUTF8(m_settings.vendorDownloadPage));
    m_frame->Centre(wxBOTH);
    m_frame->reportTo(*this);
    SetTopWindow(m_frame);
    m_raiseCheck.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (raiseRequested() && m_frame->IsShown()) {
            logStep("another start asked for the window: it comes to the front");
            m_frame->Raise();
        }
        // SIGTERM ends the run as the window's close does.
        if (runStopRequest().requested()) m_run.stopRequested();
    });
    m_raiseCheck.Start(RAISE_CHECK_INTERVAL_MS);
    m_finishedShown.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { handOff(); });
    m_run.start();
    return true;
}

// What each stage of the run does; the machine (RunStages) decides which
// comes next.
void OnlineInstallerApp::enter(RunStage stage) {
    switch (stage) {
        case RunStage::TakingFolder:
            return takeDownloadFolder();
        case RunStage::LookingForDevice:
            return lookForDevice();
        case RunStage::AskingToPlugIn:
            return askToPlugIn();
        case RunStage::AskingForDriver:
            return askForNewestDriver();
        case RunStage::Downloading:
            if (!m_downloadStarted) startDownload();
            return;                   // back from Reconnecting: the worker goes on
        case RunStage::Reconnecting:  // the window counts down
        case RunStage::Checking:      // the worker judges; its verdict moves the run on
            return;
        case RunStage::HandingOff:
            // Seen and spoken before the open command starts.
            m_frame->showFinished();
            if (!m_finishedShown.StartOnce(FINISHED_SHOWN_MS)) handOff();
            return;
        case RunStage::Stopping:
            return m_frame->stopDownload();
        case RunStage::Ended:
            return endRun();
    }
}

// The ending's one box, if it has one, then the process ends.
void OnlineInstallerApp::endRun() {
    wxString warning;
    switch (m_run.ending()) {
        case RunEnding::None:
        case RunEnding::Opened:
        case RunEnding::Cancelled:
            break;
        case RunEnding::Stopped:
            logStep("the run was stopped" +
                    (m_outcome.reason.empty() ? std::string() : ": " + m_outcome.reason));
            break;
        case RunEnding::NoPrivateFolder:
            warning = translatedText(NO_PRIVATE_FOLDER_TEXT, {toolkitPath(temporaryDirectory())});
            break;
        case RunEnding::AlreadyRunning:
            warning = wxGetTranslation(ALREADY_RUNNING_TEXT);
            break;
        case RunEnding::ServerProblem:
            warning = wxGetTranslation(SERVER_PROBLEM_TEXT);
            break;
        case RunEnding::NoNewVersion:
            warning = wxGetTranslation(NO_NEW_VERSION_TEXT);
            break;
        case RunEnding::NoThread:
            warning = wxGetTranslation(DOWNLOAD_ERROR_TEXT);
            break;
        case RunEnding::PackageNotOpened:
            warning = m_packageWarning;
            logFailure(m_failure);
            break;
    }
    if (!warning.empty()) {
        m_frame->OnHide();
        showWarning(warning);
    }
    // The other run owns the package and the logs: none is touched. Its
    // window comes to the front, where the user looks for it.
    if (m_run.ending() == RunEnding::AlreadyRunning) askToRaise(m_lockHolder);
    logStep("the run ends");
    endInstaller();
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
        m_run.threadNotStarted();
    }
}

void OnlineInstallerApp::lookForDevice() {
    m_frame->showStage(ProgressStage::LookingForDevice);
    inBackground([this] { return checkMouseConnection(); },
                 [this](int result) { m_run.deviceChecked(result); });
}

void OnlineInstallerApp::askToPlugIn() {
    m_frame->OnHide();
    m_run.promptAnswered(showQuestion(wxGetTranslation(CONNECT_DEVICE_TEXT),
                                      wxGetTranslation(CONFIRM_CAPTION)) == wxOK);
}

void OnlineInstallerApp::askForNewestDriver() {
    m_frame->showStage(ProgressStage::AskingForDriver);
    const std::string query = updateQueryPath(localUtcOffsetHours(), m_developerFlag,
                                              m_settings.updateOs, m_settings.updateQueryBuild);
    logStep("the update query: " + query);
    inBackground([this, query] { return fetchFromUpdateServer(query); },
                 [this](const HttpText& answer) { answerCame(answer); });
}

// Takes the answer's address for the worker, or says why there is none.
void OnlineInstallerApp::answerCame(const HttpText& answer) {
    const std::string extension = packageExtension(m_settings.packageFileName);
    const std::optional<std::string> address =
        answer.answered ? findDownloadAddress(answer.body, extension) : std::nullopt;
    if (!answer.answered) {
        logFailure("the update query got no answer: " + answer.problem);
    } else if (!address) {
        logFailure("the answer names no download address (url= and an address ending in " +
                   extension + "): \"" + answer.body + "\"");
    } else {
        logStep("the answer's address: " + shownAddressText(*address));
        m_downloadAddress = *address;
        m_mirrors = findMirrorAddresses(answer.body, extension);
    }
    m_run.answerCame(answer.answered, address.has_value());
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
        return m_run.folderRefused(RunEnding::NoPrivateFolder);
    }
    listenForRaiseRequests();
    const RunLock lock = lockInstallerRuns(folder);
    if (!lock.taken) {
        logFailure("another run of the installer holds the lock in " + folder);
        m_lockHolder = lock.holder;
        return m_run.folderRefused(RunEnding::AlreadyRunning);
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
    m_run.folderTaken();
}

// The worker reports to the window from here on; the main loop carries the run.
void OnlineInstallerApp::startDownload() {
    m_frame->OnStart();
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
    options.mirrors = m_mirrors;
    MyWorkerThread* worker = new MyWorkerThread(m_frame, m_downloadAddress, m_downloadPath, options,
                                                m_frame->receivedBytes());
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        // No event will ever come: the user is told, instead of a window that
        // pulses for ever.
        logFailure("the download thread could not start: Can't start thread!");
        return m_run.threadNotStarted();
    }
    m_downloadStarted = true;
    m_frame->downloadStarted(runStopRequest());
}

void OnlineInstallerApp::handOff() {
    m_run.handedOff(m_frame->handOff(m_outcome, &m_failure, &m_packageWarning));
}

void OnlineInstallerApp::reconnecting() { m_run.reconnecting(); }

void OnlineInstallerApp::bytesCame() { m_run.bytesCame(); }

void OnlineInstallerApp::transferEnded() { m_run.transferEnded(); }

void OnlineInstallerApp::packageCame(const PackageOutcome& outcome) {
    m_outcome = outcome;
    m_failure = outcome.reason;
    m_packageWarning = m_frame->warningFor(outcome);
    // A stop may reach the worker (SIGTERM) before the main loop hears of it.
    if (runStopRequest().requested()) m_run.stopRequested();
    m_run.packageJudged(outcome.verdict == PackageVerdict::Whole);
}

void OnlineInstallerApp::closeAsked() { m_run.stopRequested(); }

void OnlineInstallerApp::stopDeadlinePassed() {
    logFailure("the download did not end in time after the stop: the run ends without it");
    m_run.packageJudged(false);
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
