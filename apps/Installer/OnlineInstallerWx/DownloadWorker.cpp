#include "DownloadWorker.h"

#include "PackageAddress.h"
#include "PackageFile.h"
#include "PackageJudgement.h"
#include "PackageSources.h"
#include "PackageTransfer.h"
#include "PartialPackage.h"
#include "SupportLog.h"
#include "UpdateQuery.h"

#include <wx/translation.h>

#include <algorithm>
#include <limits>

const int WORKER_EVENT_DOWNLOAD = wxNewEventType();
const int WORKER_EVENT_END = wxNewEventType();
const int WORKER_EVENT_SIZE = wxNewEventType();
const int WORKER_EVENT_ERROR = wxNewEventType();
const int WORKER_EVENT_RECONNECTING = wxNewEventType();
const int WORKER_EVENT_CHECKING = wxNewEventType();

const char* const END_EVENT_TEXT = "END";
const char* const DOWNLOAD_ERROR_TEXT = wxTRANSLATE(
    "There was a problem while trying to download latest Corvane driver.\nPlease check "
    "your internet connection and run the installer again.");

namespace {

// A package joined without a validator that does not verify is fetched once more.
const int MOST_PACKAGE_FETCHES = 2;

// "%i" of a size, byte count or pause, as the window reads it: no more than
// a signed 32-bit int holds.
wxString countPayload(std::int64_t value) {
    return wxString::Format("%i", static_cast<int>(std::min<std::int64_t>(
                                      value, std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

PackageOutcome outcomeOf(const wxCommandEvent& event) {
    // The cast looks at the object and not at its event type, so a plain command event posted as
    // WORKER_EVENT_END gives the default outcome instead of a bad read.
    const PackageOutcomeEvent* last = dynamic_cast<const PackageOutcomeEvent*>(&event);
    return last != nullptr ? last->outcome() : PackageOutcome();
}

// Reports the transfer's progress as the window's events.
class MyWorkerThread::EventProgress : public TransferProgress {
public:
    explicit EventProgress(MyWorkerThread& worker) : m_worker(worker) {}

    void sizeAnnounced(std::int32_t bytes) override {
        m_worker.post(WORKER_EVENT_SIZE, countPayload(bytes));
    }
    void passWritten(std::int32_t totalBytes) override {
        m_worker.post(WORKER_EVENT_DOWNLOAD, countPayload(totalBytes));
    }
    void bytesArriving(std::int64_t receivedBytes) override {
        if (m_worker.m_received)
            m_worker.m_received->store(receivedBytes, std::memory_order_relaxed);
    }
    void reconnecting(std::chrono::milliseconds pause) override {
        m_worker.post(WORKER_EVENT_RECONNECTING, countPayload(pause.count()));
    }

private:
    MyWorkerThread& m_worker;
};

MyWorkerThread::MyWorkerThread(wxEvtHandler* frame, const std::string& url,
                               const std::string& filePath, const DownloadOptions& options,
                               ReceivedBytes received)
    : wxThread(wxTHREAD_DETACHED),
      m_url(url),
      m_filePath(filePath),
      m_frame(frame),
      m_options(options),
      m_received(std::move(received)) {
    Create(0);  // a failure shows as a failing Run
}

void MyWorkerThread::post(int eventType, const wxString& payload) {
    wxCommandEvent event(eventType, static_cast<int>(GetId()));
    event.SetEventObject(m_frame);
    event.SetString(payload);
    wxPostEvent(m_frame, event);
}

void MyWorkerThread::postOutcome(const PackageOutcome& outcome) {
    const bool answered = outcome.verdict != PackageVerdict::DownloadFailed;
    PackageOutcomeEvent event(answered ? WORKER_EVENT_END : WORKER_EVENT_ERROR,
                              static_cast<int>(GetId()), outcome);
    event.SetEventObject(m_frame);
    event.SetString(answered ? END_EVENT_TEXT : DOWNLOAD_ERROR_TEXT);
    wxPostEvent(m_frame, event);
}

// The file is closed when this returns. Bytes joined after a cut without a
// validator that do not verify were two files, or a damaged one: the
// package is fetched once more, whole, in the same run.
PackageOutcome MyWorkerThread::download(const std::vector<WebAddress>& sources) {
    for (int fetch = 1;; ++fetch) {
        // Received as a partial; only a whole package takes the package's name.
        PackageFile file(partialPathOf(m_filePath));
        EventProgress progress(*this);
        const SourcedTransfer sourced =
            transferFromSources(sources, file, m_options, progress, m_filePath);
        const TransferResult& transfer = sourced.transfer;
        // Without an answer the error is the run's only event.
        if (transfer.end != TransferResult::NoAnswer)
            post(WORKER_EVENT_CHECKING, countPayload(file.size()));
        PackageOutcome outcome =
            judgePackage(sourced.source, file, transfer, m_options, m_filePath);
        if (outcome.verdict != PackageVerdict::NotVerified || !transfer.joinedUnvalidated ||
            fetch == MOST_PACKAGE_FETCHES || m_options.stopRequested())
            return outcome;
        logStep("the package joined without a validator did not verify (" + outcome.reason +
                "): it is fetched once more, whole");
    }
}

// The download address, then every mirror that the worker takes as it takes
// the address; a mirror it refuses is said in the log and left out.
std::vector<WebAddress> MyWorkerThread::sourcesFrom(const WebAddress& address,
                                                    const std::string& extension) const {
    std::vector<WebAddress> sources{address};
    for (const std::string& mirror : m_options.mirrors) {
        WebAddress accepted = acceptedMirror(mirror, address, extension, m_options.tlsOnly);
        if (accepted.valid()) {
            logStep("a mirror of the package: " + loggedAddress(accepted));
            sources.push_back(std::move(accepted));
        } else {
            logStep("the mirror " + shownAddressText(mirror) +
                    " is left out: not an address the installer takes, or another file name");
        }
    }
    return sources;
}

wxThread::ExitCode MyWorkerThread::Entry() {
    // The address must end as the package's file name does (".dmg").
    const std::string fileName = m_filePath.substr(m_filePath.rfind('/') + 1);
    const WebAddress address =
        acceptedPackageAddress(m_url, packageExtension(fileName), m_options.tlsOnly);
    PackageOutcome outcome;  // an address not accepted: no request, no file
    if (address.valid()) {
        logStep("downloading " + loggedAddress(address) + " to " + m_filePath);
        outcome = download(sourcesFrom(address, packageExtension(fileName)));
    } else {
        outcome.reason = "the answer's address " + shownAddressText(m_url) +
                         " is not one the installer takes: " +
                         (m_options.tlsOnly ? "https (this installer asks its update server over "
                                              "https and fetches nothing it opens in clear)"
                                            : "http or https") +
                         ", as the HTTP library writes it, no credentials, its path ending as " +
                         fileName + " does";
    }
    postOutcome(outcome);
    return 0;
}
