#pragma once

#include "DownloadOptions.h"
#include "PackageOutcome.h"
#include "WebAddress.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Events with which the download worker reports to its window, in this order:
// SIZE, then DOWNLOAD after each whole pass (RECONNECTING among them while a
// cut transfer waits for the server again), then CHECKING while the package
// is judged, then END; or ERROR alone. SIZE
// and DOWNLOAD are wxCommandEvents whose string holds "%i" of a byte count;
// END and ERROR are PackageOutcomeEvents, which carry the verdict beside
// their string: "END", and the download error's text (in English).
extern const int WORKER_EVENT_DOWNLOAD;      // "%i" bytes received and written so far
extern const int WORKER_EVENT_END;           // the download has ended: the verdict on the package
extern const int WORKER_EVENT_SIZE;          // "%i" size announced by the server, "-1" if none
extern const int WORKER_EVENT_ERROR;         // no answer came: PackageVerdict::DownloadFailed
extern const int WORKER_EVENT_RECONNECTING;  // the connection failed: "%i" ms until trying again
extern const int WORKER_EVENT_CHECKING;      // the transfer has ended: "%i" bytes in the file

// The string of the END event, and of the ERROR event: the text for the user.
extern const char* const END_EVENT_TEXT;
extern const char* const DOWNLOAD_ERROR_TEXT;

// The bytes received so far, those of the pass under way too (-1 before
// any): the worker stores them as they arrive, the window reads them at its
// own pace, so that nothing waits for a pass to see the download live.
using ReceivedBytes = std::shared_ptr<std::atomic<std::int64_t>>;

// The last event of a run: a command event that carries the verdict.
class PackageOutcomeEvent : public wxCommandEvent {
public:
    PackageOutcomeEvent(int eventType, int id, const PackageOutcome& outcome)
        : wxCommandEvent(eventType, id), m_outcome(outcome) {}
    wxEvent* Clone() const override { return new PackageOutcomeEvent(*this); }

    const PackageOutcome& outcome() const { return m_outcome; }

private:
    PackageOutcome m_outcome;
};

// The outcome that the last event carries; Incomplete for any other event.
PackageOutcome outcomeOf(const wxCommandEvent& event);

// Fetches the package at an address into a file (see transferPackage),
// judges it (see judgePackage) and reports to the progress window through the
// events above; the file is closed before the last event is posted. An
// address that acceptedPackageAddress refuses (its path must end as the
// file's name does) is neither requested nor saved: END reports an incomplete
// package. Detached: it ends, and is freed, when its work has ended.
class MyWorkerThread : public wxThread {
public:
    // The address as the answer gave it (UTF-8), the package's path as the
    // system names it.
    MyWorkerThread(wxEvtHandler* frame, const std::string& url, const std::string& filePath,
                   const DownloadOptions& options, ReceivedBytes received = nullptr);

protected:
    ExitCode Entry() override;

private:
    class EventProgress;

    std::vector<WebAddress> sourcesFrom(const WebAddress& address,
                                        const std::string& extension) const;
    PackageOutcome download(const std::vector<WebAddress>& sources);
    void post(int eventType, const wxString& payload);
    void postOutcome(const PackageOutcome& outcome);

    std::string m_url;
    std::string m_filePath;
    wxEvtHandler* m_frame;
    DownloadOptions m_options;
    ReceivedBytes m_received;
};
