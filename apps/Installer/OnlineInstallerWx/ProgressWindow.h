#pragma once

#include "Announcements.h"
#include "DownloadWorker.h"
#include "EndingMessages.h"
#include "PackageOutcome.h"
#include "ProgressTexts.h"
#include "StopRequest.h"
#include "TransferPace.h"

#include <wx/frame.h>
#include <wx/notifmsg.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxGauge;
class wxPanel;
class wxStaticText;

// Widths of the gauge and of the size label for the measured panel width.
struct ProgressRowWidths {
    int gauge;
    int sizeLabel;
};
ProgressRowWidths progressRowWidths(int panelWidth);

// Reads a worker payload as a base-10 number: optional white space and sign,
// at least one digit, nothing after the digits, within a signed 32-bit int.
bool parsePayloadNumber(const wxString& payload, int* value);

// What the window tells the run of (see RunStages): the worker's events and
// the user's close. A window told to no run ends the process itself.
class RunReports {
public:
    virtual ~RunReports() = default;
    virtual void reconnecting() = 0;
    virtual void bytesCame() = 0;
    virtual void transferEnded() = 0;
    virtual void packageCame(const PackageOutcome& outcome) = 0;
    virtual void closeAsked() = 0;  // the close box, Escape, Ctrl+W
    virtual void stopDeadlinePassed() = 0;
};

// The installer's one window: a message, a gauge and the megabytes received.
class OIFrame : public wxFrame {
public:
    // The open command is the program that gets the package.
    // vendorDownloadPage: where a newer installer is found, empty for none.
    explicit OIFrame(const wxString& openCommand, const wxString& vendorDownloadPage = wxString());

    void OnStart();  // shows the window with the gauge pulsing
    // Shows the window with the gauge pulsing and what the run waits for in
    // the size label.
    void showStage(ProgressStage stage);
    void OnHide();  // hides the window; harmless when already hidden
    // Where the download worker stores the bytes it has received.
    ReceivedBytes receivedBytes() const { return m_received; }
    // The worker writes the package from now on, hearing stop.
    void downloadStarted(StopRequest& stop);
    void reportTo(RunReports& reports);
    // Asks the worker to stop, hidden, and tells the run if it has not ended
    // within STOP_DEADLINE_MS.
    void stopDownload();
    // The package is whole (and verified): the gauge full, the status line
    // and the gauge's spoken name say that it goes to the open command.
    void showFinished();
    // The warning for a package that is not handed on (see endingWarning).
    wxString warningFor(const PackageOutcome& outcome) const;
    // Hands exactly the file that the worker vouched for to the open command:
    // false, with the failure for the log and the warning, when it is not that
    // file or the command failed.
    bool handOff(const PackageOutcome& outcome, std::string* failure, wxString* warning);

private:
    void createMessageRow(wxSizer* outer);
    void createProgressRow(wxSizer* outer, int panelWidth);
    void createButtonRow(wxSizer* outer);

    void OnWorkerEventDownload(wxCommandEvent& event);
    void OnWorkerEventEnd(wxCommandEvent& event);
    void OnWorkerEventSize(wxCommandEvent& event);
    void OnWorkerEventReconnecting(wxCommandEvent& event);
    void OnWorkerEventChecking(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPulse(wxTimerEvent& event);
    // Nothing changes the window by itself any more: no pulse, count or countdown.
    void stopTimers();
    bool openPackage(const wxString& path, std::string* failure);
    void showProgress(int receivedBytes);
    void showCountdown();
    // Ends the countdown; whether an outage was under way.
    bool endOutage();
    void showStatus();
    void showStatusLine(const wxString& text);
    // The headline says text, and the gauge is named by it.
    void showHeadline(const wxString& text);
    // Tells assistive technology, at most once a second (see Announcements).
    void announce(Announcements::Kind kind, const wxString& text);
    void announceDue();
    void withdrawStatus();
    // Where the window is not in front, the desktop says that the package
    // goes to the system.
    void notifyFinished();
    void showReceived();
    void onKey(wxKeyEvent& event);

    wxStaticText* m_message = nullptr;  // the headline: the stage, then the download
    wxStaticText* m_sizeText = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;  // ends the run as the close box does
    wxPanel* m_panel = nullptr;
    const wxString m_openCommand;
    const wxString m_vendorDownloadPage;
    int m_totalSize = 0;
    bool m_painted = false;
    int m_gaugeValue = 0;  // the progress last reported, which the gauge shows within its range
    // Keeps the gauge moving while the size is not known.
    wxTimer m_pulseTimer;
    // Below the gauge: how long the rest takes, or that nothing comes.
    wxStaticText* m_statusText = nullptr;
    wxTimer m_statusTimer;
    TransferPace m_pace;
    std::chrono::steady_clock::time_point m_lastBytes;
    // What the worker has received, read four times a second once the size is in.
    ReceivedBytes m_received = std::make_shared<std::atomic<std::int64_t>>(-1);
    int m_shownReceived = -1;           // the count that the gauge and the label show
    std::int64_t m_pacedReceived = -1;  // the count last given to the pace
    wxTimer m_receivedTimer;
    // Counts down to the next attempt to reconnect, at m_reconnectAt, in the
    // status line; from the worker's reconnecting to the next bytes.
    wxTimer m_countdown;
    bool m_reconnecting = false;
    std::chrono::steady_clock::time_point m_reconnectAt;
    // The download's stop, once it runs, and how long its worker is waited
    // for; the run that the window tells of its events.
    StopRequest* m_stop = nullptr;
    wxTimer m_stopDeadline;
    RunReports* m_reports = nullptr;
    Announcements m_announcements;
    wxTimer m_announceTimer;         // until the next announcement that waits
    bool m_statusAnnounced = false;  // an outage or a stall told of, not yet over
    std::unique_ptr<wxNotificationMessage> m_notification;

    wxDECLARE_EVENT_TABLE();
};
