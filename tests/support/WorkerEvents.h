#pragma once

#include <wx/event.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Receives the download worker's events in place of the progress window and
// records them as "SIZE:1048576", "DOWNLOAD:524288", "END:END", "ERROR:<text>".
class WorkerEvents : public wxEvtHandler {
public:
    WorkerEvents();

    // Delivers queued events until END or ERROR arrives; false on timeout.
    // Needs an application object, console or GUI, to deliver them.
    bool waitForLast(int timeoutMs);

    const std::vector<std::string>& sequence() const { return m_sequence; }
    // Every event carried a non-zero id and this receiver as its object.
    bool allAddressedHere() const { return m_allAddressedHere; }
    // Whether the package file was still open in this process when END arrived.
    bool fileOpenAtEnd() const { return m_fileOpenAtEnd; }
    void watchFile(const std::string& path) { m_watchedFile = path; }
    // Hands each event but END and ERROR on, after recording it (to a window).
    void passOn(std::function<void(wxCommandEvent&)> receiver) { m_passOn = std::move(receiver); }
    // When END or ERROR was delivered.
    std::chrono::steady_clock::time_point lastArrival() const { return m_lastArrival; }

private:
    void record(const std::string& kind, wxCommandEvent& event);

    std::vector<std::string> m_sequence;
    bool m_finished = false;
    bool m_allAddressedHere = true;
    bool m_fileOpenAtEnd = false;
    std::string m_watchedFile;
    std::function<void(wxCommandEvent&)> m_passOn;
    std::chrono::steady_clock::time_point m_lastArrival;
};
