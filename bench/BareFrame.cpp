// The floor of the installer's start: a bare toolkit frame with two labels and
// a gauge, shown and closed as soon as it is on the screen. The startup
// benchmark times the whole installer run beside it.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdio>

class BareFrameApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
        auto* panel = new wxPanel(frame);
        auto* rows = new wxBoxSizer(wxVERTICAL);
        rows->Add(new wxStaticText(panel, wxID_ANY, "Downloading..."), 0, wxALL, 20);
        auto* progress = new wxBoxSizer(wxHORIZONTAL);
        progress->Add(new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(250, 25)));
        progress->Add(new wxStaticText(panel, wxID_ANY, "0.0 / 1.0 MB"), 0, wxLEFT, 20);
        rows->Add(progress, 0, wxALL, 20);
        panel->SetSizerAndFit(rows);
        frame->Fit();
        frame->Show();
        // The moment of its first paint on standard output, as seconds since
        // 1970; closed once drawn, as the installer's window is at its end.
        panel->Bind(wxEVT_PAINT, [frame](wxPaintEvent& event) {
            static bool painted = false;
            if (!painted) {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("%.3f\n", std::chrono::duration<double>(now).count());
                std::fflush(stdout);
                frame->CallAfter([frame] { frame->Close(); });
            }
            painted = true;
            event.Skip();
        });
        return true;
    }
};

wxIMPLEMENT_APP(BareFrameApp);
