#pragma once

#include "HttpFetch.h"
#include "InstallerSettings.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <optional>
#include <string>

class OIFrame;

// The installer: checks for a supported device, asks the update server for the
// newest package and hands the download to the worker and the progress window.
class OnlineInstallerApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;  // never returns: ends the process with status 0
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    int checkMouseConnection();
    std::string getMouseListFromServer();
    std::string getMouseListFromClient();

private:
    void takeDownloadFolder();
    void startSupportLog(const std::string& path) const;
    // Runs work beside the main loop, then done with its result on the main thread.
    template <class Work, class Done>
    void inBackground(Work work, Done done);
    // The stages of a run before the download, each ended by the next or a box.
    void lookForDevice(bool again);
    void deviceChecked(int result, bool again);
    void askForNewestDriver();
    void answerCame(const HttpText& answer);
    void startDownload(const std::string& downloadAddress);
    // One plain GET of path on the update server: the list and the query.
    HttpText fetchFromUpdateServer(const std::string& path) const;

    InstallerSettings m_settings;
    std::string m_downloadPath;  // as the system names it
    OIFrame* m_frame = nullptr;
    wxTimer m_raiseCheck;  // brings the window to the front when another start asks
    bool m_developerFlag = false;
    bool m_verbose = false;
};
