#pragma once

#include "HttpFetch.h"
#include "InstallerSettings.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>

class OIFrame;

// The installer: checks for a supported device, asks the update server for the
// newest package and hands the download to the worker and the progress window.
class OnlineInstallerApp : public wxApp {
public:
    OnlineInstallerApp();
    ~OnlineInstallerApp() override;

    bool OnInit() override;
    int OnExit() override;  // never returns: ends the process with status 0
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    int checkMouseConnection();
    wxString getMouseListFromServer();
    wxString getMouseListFromClient();

private:
    void takeDownloadFolder();
    void startSupportLog(const wxString& path) const;
    bool waitForSupportedDevice();
    bool askForDownloadAddress(wxString* downloadAddress);
    void startDownload(const wxString& downloadAddress);
    // One plain GET of path on the update server: the list and the query.
    HttpText fetchFromUpdateServer(const wxString& path) const;

    InstallerSettings m_settings;
    wxString m_downloadPath;
    OIFrame* m_frame;
    bool m_developerFlag;
    bool m_verbose;
};
