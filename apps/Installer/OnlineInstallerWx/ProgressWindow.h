#pragma once

#include <wx/frame.h>
#include <wx/string.h>

class wxGauge;
class wxPanel;
class wxStaticText;

// Widths of the gauge and of the size label for the measured panel width.
struct ProgressRowWidths {
    int gauge;
    int sizeLabel;
};
ProgressRowWidths progressRowWidths(int panelWidth);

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

    wxStaticText* m_sizeText;
    wxGauge* m_gauge;
    wxPanel* m_panel;
    wxString m_filePath;
    int m_totalSize;
};
