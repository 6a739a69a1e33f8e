#pragma once

#include "HttpFetch.h"
#include "InstallerSettings.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>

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
    bool waitForSupportedDevice();
    std::optional<std::string> askForDownloadAddress();
    void startDownload(const std::string& downloadAddress);
    // One plain GET of path on the update server: the list and the query.
    HttpText fetchFromUpdateServer(const std::string& path) const;

    InstallerSettings m_settings;
    std::string m_downloadPath;  // as the system names it
    OIFrame* m_frame = nullptr;
    bool m_developerFlag = false;
    bool m_verbose = false;
};
