#include "WorkerEvents.h"

#include "DownloadWorker.h"

#include <wx/app.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

bool openInThisProcess(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) {
            return true;
        }
    }
    return false;
}

}  // namespace

WorkerEvents::WorkerEvents() {
    const struct {
        int type;
        const char* kind;
    } kinds[] = {{WORKER_EVENT_SIZE, "SIZE"},
                 {WORKER_EVENT_DOWNLOAD, "DOWNLOAD"},
                 {WORKER_EVENT_END, "END"},
                 {WORKER_EVENT_ERROR, "ERROR"}};
    for (const auto& kind : kinds) {
        const std::string name = kind.kind;
        Bind(wxEventTypeTag<wxCommandEvent>(kind.type),
             [this, name](wxCommandEvent& event) { record(name, event); });
    }
}

void WorkerEvents::record(const std::string& kind, wxCommandEvent& event) {
    m_sequence.push_back(kind + ":" + event.GetString().utf8_string());
    if (event.GetId() == 0 || event.GetEventObject() != this) {
        m_allAddressedHere = false;
    }
    if (kind == "END" || kind == "ERROR") {
        m_finished = true;
        m_lastArrival = std::chrono::steady_clock::now();
        m_fileOpenAtEnd = !m_watchedFile.empty() && openInThisProcess(m_watchedFile);
    } else if (m_passOn) {
        m_passOn(event);
    }
}

bool WorkerEvents::waitForLast(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_finished) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (m_finished || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Anything posted after the last event would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    return m_finished;
}
