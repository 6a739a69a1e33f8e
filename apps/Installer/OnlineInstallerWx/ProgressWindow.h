#pragma once

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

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

// "0.5 / 1.0 MB": bytes received and announced, in megabytes of 2^20 bytes;
// "0.5 MB" when the size is unknown (negative). In the user's language, with
// the decimal separator of the locale that is in use ("." in C).
wxString sizeLabel(int receivedBytes, int totalBytes);

// Whether the package file holds as many bytes as were announced, and at least
// one. A file that cannot be measured never does: a missing path, a symbolic
// link, anything but a regular file of this user that the user may read and
// write.
bool packageHasAnnouncedSize(const wxString& filePath, int announcedBytes);

// With the package path in place of "%s".
extern const char* const OPEN_FAILED_TEXT;

// The installer's one window: a message, a gauge and the megabytes received.
class OIFrame : public wxFrame {
public:
    explicit OIFrame(wxString& filePath);
    ~OIFrame() override;

    void OnStart();  // shows the window with the gauge pulsing
    void OnHide();   // hides the window; harmless when already hidden

private:
    void createMessageRow(wxSizer* outer);
    void createProgressRow(wxSizer* outer, int panelWidth);

    void OnWorkerEventDownload(wxCommandEvent& event);
    void OnWorkerEventEnd(wxCommandEvent& event);
    void OnWorkerEventSize(wxCommandEvent& event);
    void OnWorkerEventError(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPulse(wxTimerEvent& event);
    bool openPackage();
    void showProgress(int receivedBytes);

    wxStaticText* m_sizeText;
    wxGauge* m_gauge;
    wxPanel* m_panel;
    wxString m_filePath;
    int m_totalSize;
    // The progress last reported, which the gauge shows within its range.
    int m_gaugeValue;
    // Keeps the gauge moving while the size is not known.
    wxTimer m_pulseTimer;

    wxDECLARE_EVENT_TABLE();
};
