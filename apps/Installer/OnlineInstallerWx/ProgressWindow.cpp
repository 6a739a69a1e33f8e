#include "ProgressWindow.h"

#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// A titled window with close and minimise buttons that cannot be resized.
const long FRAME_STYLE = wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX;
const long PANEL_STYLE = wxNO_BORDER | wxTAB_TRAVERSAL;
const long MESSAGE_STYLE = wxALIGN_CENTRE_VERTICAL | wxST_NO_AUTORESIZE;
const long SIZE_LABEL_STYLE = wxALIGN_BOTTOM | wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
const long GAUGE_STYLE = wxGA_SMOOTH | wxGA_HORIZONTAL;

const int ROW_HEIGHT = 25;
const int MARGIN = 20;
const int ROW_GAP = 5;
const int MESSAGE_POINTS = 10;
const int SIZE_LABEL_POINTS = 8;
const double GAUGE_SHARE = 0.62;
const double SIZE_LABEL_SHARE = 0.25;

const char* const WINDOW_TITLE = "Corvane Driver Installer";
const char* const MESSAGE_TEXT = "Downloading Corvane Driver (incl. 198 recognition languages)...";

wxFont arialFont(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  "Arial", wxFONTENCODING_DEFAULT);
}

}  // namespace

ProgressRowWidths progressRowWidths(int panelWidth) {
    // Truncated toward zero, not rounded.
    return {static_cast<int>(panelWidth * GAUGE_SHARE),
            static_cast<int>(panelWidth * SIZE_LABEL_SHARE)};
}

OIFrame::OIFrame(wxString& filePath)
    : wxFrame(nullptr, wxID_ANY, wxGetTranslation(WINDOW_TITLE), wxDefaultPosition, wxSize(-1, -1),
              FRAME_STYLE, wxFrameNameStr),
      m_sizeText(nullptr),
      m_gauge(nullptr),
      m_panel(nullptr),
      m_totalSize(0) {
    m_filePath = filePath;
    m_panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, -1), PANEL_STYLE, wxPanelNameStr);
    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    createMessageRow(outer);
    outer->Fit(this);
    m_panel->SetSizer(outer);
    // The progress row takes its widths from the message row.
    const int panelWidth = m_panel->GetSize().GetWidth();
    outer->Add(-1, ROW_GAP, 0, 0, 0);
    createProgressRow(outer, panelWidth);
    outer->Fit(this);
    Centre(wxBOTH);
}

void OIFrame::createMessageRow(wxSizer* outer) {
    wxBoxSizer* messageRow = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* message =
        new wxStaticText(m_panel, wxID_ANY, wxGetTranslation(MESSAGE_TEXT), wxDefaultPosition,
                         wxSize(-1, ROW_HEIGHT), MESSAGE_STYLE, wxStaticTextNameStr);
    message->SetFont(arialFont(MESSAGE_POINTS));
    messageRow->Add(message, 0, wxEXPAND, 0);
    outer->Add(messageRow, 0, wxEXPAND | wxTOP | wxRIGHT | wxLEFT, MARGIN);
}

void OIFrame::createProgressRow(wxSizer* outer, int panelWidth) {
    const ProgressRowWidths widths = progressRowWidths(panelWidth);
    wxBoxSizer* progressRow = new wxBoxSizer(wxHORIZONTAL);
    m_gauge = new wxGauge(m_panel, wxID_ANY, 0, wxDefaultPosition, wxSize(widths.gauge, ROW_HEIGHT),
                          GAUGE_STYLE, wxDefaultValidator, wxGaugeNameStr);
    m_gauge->SetValue(0);
    progressRow->Add(m_gauge, 0, 0, 0);
    m_sizeText = new wxStaticText(m_panel, wxID_ANY, wxGetTranslation(wxString()),
                                  wxDefaultPosition, wxSize(widths.sizeLabel, ROW_HEIGHT),
                                  SIZE_LABEL_STYLE, wxStaticTextNameStr);
    m_sizeText->SetFont(arialFont(SIZE_LABEL_POINTS));
    progressRow->Add(m_sizeText, 0, wxALIGN_BOTTOM | wxLEFT, MARGIN);
    outer->Add(progressRow, 0, wxBOTTOM | wxRIGHT | wxLEFT, MARGIN);
}

OIFrame::~OIFrame() {
    if (m_sizeText != nullptr) {
        delete m_sizeText;
    }
    if (m_gauge != nullptr) {
        delete m_gauge;
    }
}

void OIFrame::OnStart() {
    Show(true);
    m_gauge->SetValue(0);
    m_panel->Show(true);
    m_gauge->Pulse();
}

void OIFrame::OnHide() {
    Hide();
    m_panel->Show(false);
}
