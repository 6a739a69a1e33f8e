#pragma once

#include "PackageOutcome.h"

#include <wx/event.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Receives the download worker's events in place of the progress window and
// records them as "SIZE:1048576", "DOWNLOAD:524288", and the last one as
// "END:<verdict>" or "ERROR:<verdict>" (see verdictName).
// "whole", "incomplete", "save-failed:<path>", "not-verified", "needs-newer-installer",
// "download-failed".
std::string verdictName(const PackageOutcome& outcome);

// Whether an event says that the worker reconnects ("RECONNECTING:<ms>"),
// whatever pause it names.
bool isReconnecting(const std::string& event);

class WorkerEvents : public wxEvtHandler {
public:
    WorkerEvents();

    // Delivers queued events until END or ERROR arrives; false on timeout.
    // Needs an application object, console or GUI, to deliver them.
    bool waitForLast(int timeoutMs);

    // The events but CHECKING, which is told apart (see checkedAfter).
    const std::vector<std::string>& sequence() const { return m_sequence; }
    // How many events of the sequence came before CHECKING, and its payload;
    // -1 when none came.
    int checkedAfter() const { return m_checkedAfter; }
    int checkingCount() const { return m_checkingCount; }
    const std::string& checkedBytes() const { return m_checkedBytes; }
    // Every event carried a non-zero id and this receiver as its object.
    bool allAddressedHere() const { return m_allAddressedHere; }
    // Whether the package file was still open in this process when the worker
    // posted its last event.
    bool fileOpenAtEnd() const { return m_fileOpenAtEnd; }
    // The verdict that the last event carried, and its string.
    const PackageOutcome& outcome() const { return m_outcome; }
    const std::string& lastText() const { return m_lastText; }
    void watchFile(const std::string& path) { m_watchedFile = path; }
    // Hands each event but END and ERROR on, after recording it (to a window).
    void passOn(std::function<void(wxCommandEvent&)> receiver) { m_passOn = std::move(receiver); }
    // When END or ERROR was delivered.
    std::chrono::steady_clock::time_point lastArrival() const { return m_lastArrival; }

    // Called on the worker's thread as it posts: the moment of the last event.
    void QueueEvent(wxEvent* event) override;

private:
    void record(const std::string& kind, wxCommandEvent& event);

    std::vector<std::string> m_sequence;
    int m_checkedAfter = -1;
    int m_checkingCount = 0;
    std::string m_checkedBytes;
    bool m_finished = false;
    bool m_allAddressedHere = true;
    std::atomic<bool> m_fileOpenAtEnd{false};
    PackageOutcome m_outcome;
    std::string m_lastText;
    std::string m_watchedFile;
    std::function<void(wxCommandEvent&)> m_passOn;
    std::chrono::steady_clock::time_point m_lastArrival;
};
