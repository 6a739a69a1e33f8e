#include "WorkerEvents.h"

#include "DownloadWorker.h"

#include <wx/app.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Each entry of /proc/self/fd links to the file behind one open descriptor. The comparison is
// exact, so path must be absolute and free of symbolic links.
bool openInThisProcess(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor may be closed between listing and reading; the empty path returned then
        // does not match.
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isReconnecting(const std::string& event) { return event.rfind("RECONNECTING:", 0) == 0; }

std::string verdictName(const PackageOutcome& outcome) {
    switch (outcome.verdict) {
        case PackageVerdict::Whole:
            return "whole";
        case PackageVerdict::Incomplete:
            return "incomplete";
        case PackageVerdict::SaveFailed:
            return "save-failed:" + outcome.path;
        case PackageVerdict::NotVerified:
            return "not-verified";
        case PackageVerdict::NeedsNewerInstaller:
            return "needs-newer-installer";
        case PackageVerdict::OlderThanVerified:
            return "older-than-verified";
        case PackageVerdict::SignedAhead:
            return "signed-ahead";
        case PackageVerdict::DownloadFailed:
            return "download-failed";
        case PackageVerdict::UndecodableCoding:
            return "undecodable-coding:" + outcome.coding;
    }
    return "?";
}

WorkerEvents::WorkerEvents() {
    const struct {
        int type;
        const char* kind;
    } kinds[] = {{WORKER_EVENT_SIZE, "SIZE"},
                 {WORKER_EVENT_DOWNLOAD, "DOWNLOAD"},
                 {WORKER_EVENT_END, "END"},
                 {WORKER_EVENT_ERROR, "ERROR"},
                 {WORKER_EVENT_RECONNECTING, "RECONNECTING"}};
    for (const auto& kind : kinds) {
        const std::string name = kind.kind;
        Bind(wxEventTypeTag<wxCommandEvent>(kind.type),
             [this, name](wxCommandEvent& event) { record(name, event); });
    }
    Bind(wxEventTypeTag<wxCommandEvent>(WORKER_EVENT_CHECKING), [this](wxCommandEvent& event) {
        m_checkedAfter = static_cast<int>(m_sequence.size());
        ++m_checkingCount;
        m_checkedBytes = event.GetString().utf8_string();
        if (event.GetId() == 0 || event.GetEventObject() != this) m_allAddressedHere = false;
    });
}

void WorkerEvents::QueueEvent(wxEvent* event) {
    // The files are checked before the event is queued, as the receiving thread could otherwise
    // run first. The queue owns the event afterwards and may already have deleted it.
    if ((event->GetEventType() == WORKER_EVENT_END ||
         event->GetEventType() == WORKER_EVENT_ERROR) &&
        !m_watchedFile.empty()) {
        m_fileOpenAtEnd = openInThisProcess(m_watchedFile);
    }
    wxEvtHandler::QueueEvent(event);
}

void WorkerEvents::record(const std::string& kind, wxCommandEvent& event) {
    const bool last = kind == "END" || kind == "ERROR";
    if (last) {
        m_outcome = outcomeOf(event);
        m_lastText = event.GetString().utf8_string();
        m_sequence.push_back(kind + ":" + verdictName(m_outcome));
    } else {
        m_sequence.push_back(kind + ":" + event.GetString().utf8_string());
    }
    if (event.GetId() == 0 || event.GetEventObject() != this) {
        m_allAddressedHere = false;
    }
    if (last) {
        m_finished = true;
        m_lastArrival = std::chrono::steady_clock::now();
    } else if (m_passOn) {
        m_passOn(event);
    }
}

bool WorkerEvents::waitForLast(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_finished) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        // Events are pumped before the deadline is checked, so even a timeout of 0 delivers what
        // is already queued.
        if (m_finished || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Anything posted after the last event would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This also runs after a timeout, so a last event that arrives during the pause still makes
    // the result true.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    return m_finished;
}
