#pragma once

#include "HttpFetch.h"
#include "InstallerSettings.h"
#include "PackageOutcome.h"
#include "ProgressWindow.h"
#include "RunStages.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The installer: checks for a supported device, asks the update server for the
// newest package and hands the download to the worker and the progress window.
// The run's machine (see RunStages) decides each next stage; the application
// does what each stage needs.
class OnlineInstallerApp : public wxApp, private RunMachine::Stages, private RunReports {
public:
    bool OnInit() override;
    int OnExit() override;  // never returns: ends the process with status 0
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    int checkMouseConnection();
    std::string getMouseListFromServer();
    std::string getMouseListFromClient();

private:
    void enter(RunStage stage) override;
    void endRun();
    void takeDownloadFolder();
    void startSupportLog(const std::string& path) const;
    // Runs work beside the main loop, then done with its result on the main thread.
    template <class Work, class Done>
    void inBackground(Work work, Done done);
    void lookForDevice();
    void askToPlugIn();
    void askForNewestDriver();
    void answerCame(const HttpText& answer);
    void startDownload();
    // The whole package goes to the open command; the run hears how it went.
    void handOff();
    // One plain GET of path on the update server: the list and the query.
    HttpText fetchFromUpdateServer(const std::string& path) const;
    // What the window tells of.
    void reconnecting() override;
    void bytesCame() override;
    void transferEnded() override;
    void packageCame(const PackageOutcome& outcome) override;
    void closeAsked() override;
    void stopDeadlinePassed() override;

    RunMachine m_run{*this};
    InstallerSettings m_settings;
    std::string m_downloadPath;     // as the system names it
    std::string m_downloadAddress;  // as the answer named it
    std::vector<std::string>
        m_mirrors;  // further addresses of the package, as the answer named them
    bool m_downloadStarted = false;
    PackageOutcome m_outcome;   // the worker's verdict
    std::string m_failure;      // why the package was not opened, for the log
    wxString m_packageWarning;  // and for the user
    pid_t m_lockHolder = 0;     // the run that holds the lock, when another does
    OIFrame* m_frame = nullptr;
    wxTimer m_raiseCheck;     // brings the window to the front when another start asks
    wxTimer m_finishedShown;  // the finished state stays this long before the hand-off
    bool m_developerFlag = false;
    bool m_verbose = false;
};
