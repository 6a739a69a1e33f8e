#include "ProgressWindow.h"

#include "DesktopIdentity.h"
#include "DownloadWorker.h"
#include "Endings.h"
#include "SupportLog.h"
#include "TranslatedFormat.h"
#include "UserMessage.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

namespace {

// The gauge takes the focus where the window opens: a screen reader then reads
// what it shows (its name) and how far it is (its value).
class ReadableGauge : public wxGauge {
public:
    using wxGauge::wxGauge;
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

// A titled window with close and minimise buttons that cannot be resized.
const long FRAME_STYLE = wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX;
const long PANEL_STYLE = wxNO_BORDER | wxTAB_TRAVERSAL;
// The headline and the status line start where the language starts to
// write; the megabytes end at the window's far edge. The toolkit keeps a
// label's left and right in a mirrored window, so they are chosen here.
const long MESSAGE_STYLE = wxALIGN_CENTRE_VERTICAL | wxST_NO_AUTORESIZE;
const long SIZE_LABEL_STYLE = wxALIGN_BOTTOM | wxST_NO_AUTORESIZE;
const long GAUGE_STYLE = wxGA_SMOOTH | wxGA_HORIZONTAL;
const long STATUS_STYLE = wxST_NO_AUTORESIZE;
const char* const STATUS_LINE_NAME = "statusLine";

const int ROW_HEIGHT = 25;
const int MARGIN = 20;
const int ROW_GAP = 5;
const int MESSAGE_POINTS = 10;
const int SIZE_LABEL_POINTS = 8;
const double GAUGE_SHARE = 0.62;
const double SIZE_LABEL_SHARE = 0.25;

const int COUNTDOWN_INTERVAL_MS = 250;
// How long a stopped download is waited for: it hears the stop within about
// a second, and writes the pass under way.
const int STOP_DEADLINE_MS = 5000;
// The server has sent nothing for longer than this: the window says so.
const std::chrono::seconds STALL_SHOWN_AFTER{10};
const int STATUS_INTERVAL_MS = 1000;   // the status line changes at most once a second
const int RECEIVED_INTERVAL_MS = 250;  // the gauge and label follow the bytes four times a second
const int PULSE_INTERVAL_MS = 100;

long startOfLine() {
    return windowLayoutDirection() == wxLayout_RightToLeft ? wxALIGN_RIGHT : wxALIGN_LEFT;
}

long endOfLine() {
    return windowLayoutDirection() == wxLayout_RightToLeft ? wxALIGN_LEFT : wxALIGN_RIGHT;
}

wxFont arialFont(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  "Arial", wxFONTENCODING_DEFAULT);
}

// Makes a label at least that large, and as wide and high as the widest of
// the texts it shows needs in the user's language and font: a text never
// wraps or is cut, and a new one never changes the window's size.
void fitTexts(wxStaticText* label, const std::vector<wxString>& texts, wxSize least) {
    for (const wxString& text : texts) least.IncTo(label->GetTextExtent(text));
    label->SetMinSize(least);
    label->SetSize(least);
}

}  // namespace

ProgressRowWidths progressRowWidths(int panelWidth) {
    // Truncated toward zero, not rounded.
    return {static_cast<int>(panelWidth * GAUGE_SHARE),
            static_cast<int>(panelWidth * SIZE_LABEL_SHARE)};
}

bool parsePayloadNumber(const wxString& payload, int* value) { return payload.ToInt(value, 10); }

wxBEGIN_EVENT_TABLE(OIFrame, wxFrame)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_DOWNLOAD, OIFrame::OnWorkerEventDownload)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_END, OIFrame::OnWorkerEventEnd)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_ERROR, OIFrame::OnWorkerEventEnd)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_SIZE, OIFrame::OnWorkerEventSize)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_RECONNECTING, OIFrame::OnWorkerEventReconnecting)
    EVT_COMMAND(wxID_ANY, WORKER_EVENT_CHECKING, OIFrame::OnWorkerEventChecking)
    EVT_CLOSE(OIFrame::OnClose)
    EVT_TIMER(wxID_ANY, OIFrame::OnPulse)
wxEND_EVENT_TABLE()

OIFrame::OIFrame(const wxString& openCommand, const wxString& vendorDownloadPage)
    : wxFrame(nullptr, wxID_ANY, wxGetTranslation(APPLICATION_DISPLAY_NAME), wxDefaultPosition,
              wxSize(-1, -1), FRAME_STYLE, wxFrameNameStr),
      m_openCommand(openCommand),
      m_vendorDownloadPage(vendorDownloadPage),
      m_pulseTimer(this) {
    // Mirrored in a language written right to left: its controls inherit it.
    SetLayoutDirection(windowLayoutDirection());
    m_panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, -1), PANEL_STYLE, wxPanelNameStr);
    takesNoText(this);
    takesNoText(m_panel);
    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    createMessageRow(outer);
    outer->Fit(this);
    m_panel->SetSizer(outer);
    // The progress row takes its widths from the message row.
    const int panelWidth = m_panel->GetSize().GetWidth();
    outer->Add(-1, ROW_GAP, 0, 0, 0);
    createProgressRow(outer, panelWidth);
    createButtonRow(outer);
    outer->Fit(this);
    SetIcons(applicationIcons(wxStandardPaths::Get().GetExecutablePath()));
    m_countdown.Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { showCountdown(); });
    m_statusTimer.Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { showStatus(); });
    m_receivedTimer.Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { showReceived(); });
    m_announceTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { announceDue(); });
    Bind(wxEVT_CHAR_HOOK, &OIFrame::onKey, this);
    // When the user first sees it, for the log (and the startup benchmark).
    m_panel->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        if (!m_painted) logStep("the window is on the screen");
        m_painted = true;
        event.Skip();
    });
}

// Escape, and Ctrl+W (Cmd+W on macOS), close the window as its close box does.
void OIFrame::onKey(wxKeyEvent& event) {
    const bool closeWindow = (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == 0) ||
                             (event.GetKeyCode() == 'W' && event.GetModifiers() == wxMOD_CONTROL);
    if (closeWindow) {
        Close();
        return;
    }
    event.Skip();
}

// Cancel, at the end of the window, as the close box; the keyboard reaches it
// with Tab and its mnemonic.
void OIFrame::createButtonRow(wxSizer* outer) {
    // Not wxID_CANCEL: GTK would put its own stock label in place of ours,
    // in its own catalogue's language or none.
    m_cancel = new wxButton(m_panel, wxID_ANY, cancelText());
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    outer->Add(m_cancel, 0, wxALIGN_RIGHT | wxBOTTOM | wxRIGHT | wxLEFT, MARGIN);
}

void OIFrame::createMessageRow(wxSizer* outer) {
    wxBoxSizer* messageRow = new wxBoxSizer(wxHORIZONTAL);
    m_message = new wxStaticText(m_panel, wxID_ANY, downloadingText(), wxDefaultPosition,
                                 wxSize(-1, ROW_HEIGHT), MESSAGE_STYLE | startOfLine(),
                                 wxStaticTextNameStr);
    m_message->SetFont(arialFont(MESSAGE_POINTS));
    // As wide as the widest headline, and large fonts take more than the
    // row's height: the text is never cut.
    fitTexts(m_message, headlineTexts(), wxSize(m_message->GetSize().GetWidth(), ROW_HEIGHT));
    messageRow->Add(m_message, 0, wxEXPAND, 0);
    outer->Add(messageRow, 0, wxEXPAND | wxTOP | wxRIGHT | wxLEFT, MARGIN);
}

void OIFrame::createProgressRow(wxSizer* outer, int panelWidth) {
    const ProgressRowWidths widths = progressRowWidths(panelWidth);
    wxBoxSizer* progressRow = new wxBoxSizer(wxHORIZONTAL);
    m_gauge =
        new ReadableGauge(m_panel, wxID_ANY, 0, wxDefaultPosition, wxSize(widths.gauge, ROW_HEIGHT),
                          GAUGE_STYLE, wxDefaultValidator, wxGaugeNameStr);
    m_gauge->SetValue(0);
    // A screen reader says what the gauge shows, beside its value.
    nameForAssistiveTechnology(m_gauge, downloadingText());
    takesFocusForReading(m_gauge);
    progressRow->Add(m_gauge, 0, 0, 0);
    m_sizeText = new wxStaticText(m_panel, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxSize(widths.sizeLabel, ROW_HEIGHT),
                                  SIZE_LABEL_STYLE | endOfLine(), wxStaticTextNameStr);
    m_sizeText->SetFont(arialFont(SIZE_LABEL_POINTS));
    fitTexts(m_sizeText, sizeLabelTexts(), wxSize(widths.sizeLabel, ROW_HEIGHT));
    progressRow->Add(m_sizeText, 0, wxALIGN_BOTTOM | wxLEFT, MARGIN);
    outer->Add(progressRow, 0, wxRIGHT | wxLEFT, MARGIN);
    // The status line below.
    m_statusText = new wxStaticText(m_panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    STATUS_STYLE | startOfLine(), STATUS_LINE_NAME);
    m_statusText->SetFont(arialFont(SIZE_LABEL_POINTS));
    fitTexts(m_statusText, statusTexts(), wxSize(widths.gauge, 0));
    m_statusText->Hide();  // no blank, unnamed line for a screen reader; its room stays
    outer->Add(-1, ROW_GAP, 0, 0, 0);
    outer->Add(m_statusText, 0, wxRIGHT | wxLEFT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, MARGIN);
    outer->Add(-1, ROW_GAP, 0, 0, 0);
}

void OIFrame::showHeadline(const wxString& text) {
    if (text == m_message->GetLabel()) return;
    m_message->SetLabel(text);
    announce(Announcements::Kind::Name, text);
}

void OIFrame::announce(Announcements::Kind kind, const wxString& text) {
    m_announcements.add(kind, text);
    if (kind == Announcements::Kind::Status) m_statusAnnounced = true;
    announceDue();
}

// Bytes came again: an outage or a stall told of is over, and the gauge no
// longer says it to a screen reader that reads it later.
void OIFrame::withdrawStatus() {
    if (!m_statusAnnounced) return;
    m_statusAnnounced = false;
    m_announcements.withdraw(Announcements::Kind::Status);
    describeForAssistiveTechnology(m_gauge, wxString());
}

// A screen reader speaks the focused gauge's new name, and its description.
void OIFrame::announceDue() {
    const auto now = Announcements::Clock::now();
    if (const std::optional<Announcements::Announcement> due = m_announcements.due(now)) {
        if (due->kind == Announcements::Kind::Name)
            nameForAssistiveTechnology(m_gauge, due->text);
        else
            describeForAssistiveTechnology(m_gauge, due->text);
    }
    if (const std::optional<Announcements::Clock::duration> wait = m_announcements.wait(now)) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
        m_announceTimer.StartOnce(static_cast<int>(std::max<long long>(ms, 1)));
    }
}

void OIFrame::OnStart() {
    showHeadline(downloadingText());
    Show(true);
    m_gauge->SetFocus();
    m_gaugeValue = 0;
    m_gauge->SetValue(0);
    m_panel->Show(true);
    m_gauge->Pulse();
    m_pulseTimer.Start(PULSE_INTERVAL_MS);  // until the size is known
}

void OIFrame::showStage(ProgressStage stage) {
    OnStart();
    showHeadline(stageText(stage));
}

void OIFrame::stopTimers() {
    m_statusTimer.Stop();
    m_receivedTimer.Stop();
    m_countdown.Stop();
    m_pulseTimer.Stop();
}

void OIFrame::OnHide() {
    stopTimers();
    m_announceTimer.Stop();
    Hide();
    m_panel->Show(false);
}

void OIFrame::OnPulse(wxTimerEvent&) { m_gauge->Pulse(); }

void OIFrame::OnWorkerEventSize(wxCommandEvent& event) {
    m_receivedTimer.Start(RECEIVED_INTERVAL_MS);
    int size = 0;
    if (!parsePayloadNumber(event.GetString(), &size)) return;
    m_totalSize = size;
    // An unknown size (negative) leaves the gauge busy; any other ends that.
    if (size >= 0) {
        m_pulseTimer.Stop();
        m_gauge->SetRange(size);
    }
}

void OIFrame::OnWorkerEventDownload(wxCommandEvent& event) {
    endOutage();
    if (m_reports != nullptr) m_reports->bytesCame();
    int received = 0;
    if (parsePayloadNumber(event.GetString(), &received)) {
        showProgress(received);
        m_sizeText->SetLabel(sizeLabel(received, m_totalSize));
        m_shownReceived = received;
    }
    if (m_gaugeValue == m_totalSize) {
        // Everything announced has arrived: nothing is left to show.
        m_panel->Show(false);
        Layout();
        Fit();
    }
}

// The toolkit's gauge takes no value outside its range, so a count beyond the
// announced size fills it; without a known size the pulse timer keeps it busy.
void OIFrame::showProgress(int receivedBytes) {
    m_gaugeValue = receivedBytes;
    if (m_totalSize > 0) m_gauge->SetValue(std::min(std::max(receivedBytes, 0), m_totalSize));
}

// The gauge stays where it was; the next whole pass shows the size again.
// The bytes received since the last look: the gauge and the label follow them
// between the passes.
void OIFrame::showReceived() {
    const std::int64_t received = m_received->load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (received < 0) return;
    const int shown = static_cast<int>(std::min<std::int64_t>(received, INT_MAX));
    // A pass's event, which may come after later bytes were read here, showed
    // its own count: the label shows the newest again.
    if (shown != m_shownReceived) {
        m_shownReceived = shown;
        showProgress(shown);
        m_sizeText->SetLabel(sizeLabel(shown, m_totalSize));
    }
    if (received == m_pacedReceived) return;  // no bytes came since the last look
    m_pacedReceived = received;
    const bool outageEnded = endOutage();
    withdrawStatus();
    const bool paceWasKnown = m_pace.bytesPerSecond().has_value();
    m_pace.received(received, now);
    // The first estimate after a stall is shown as soon as it is known.
    const bool paceIsNew = !paceWasKnown && m_pace.bytesPerSecond().has_value();
    m_lastBytes = now;
    if (outageEnded || paceIsNew || !m_statusTimer.IsRunning()) showStatus();
    if (!m_statusTimer.IsRunning()) m_statusTimer.Start(STATUS_INTERVAL_MS);
}

// Bytes came: the countdown's words give way to the status line's own.
bool OIFrame::endOutage() {
    m_countdown.Stop();
    const bool ended = m_reconnecting;
    m_reconnecting = false;
    return ended;
}

// How long the rest takes and how fast it comes, or that nothing comes;
// nothing once the bytes have stopped for a while: an estimate made before
// says nothing now. Through an outage the countdown has the line.
void OIFrame::showStatus() {
    if (m_reconnecting) return;
    const auto quiet = std::chrono::steady_clock::now() - m_lastBytes;
    const std::optional<double> speed = m_pace.bytesPerSecond();
    wxString status;
    if (quiet > STALL_SHOWN_AFTER) {
        status = waitingText();
        if (m_statusText->GetLabel() != status) announce(Announcements::Kind::Status, status);
    } else if (quiet <= TransferPace::LONGEST_GAP && speed) {
        const std::optional<std::int64_t> left = m_pace.secondsLeft(m_totalSize);
        status = m_totalSize > 0 && left ? timeAndSpeedText(timeLeftText(*left), speedText(*speed))
                                         : speedText(*speed);
    }
    showStatusLine(status);
}

// The status line says text, and is there only while it says something.
void OIFrame::showStatusLine(const wxString& text) {
    if (text != m_statusText->GetLabel()) m_statusText->SetLabel(text);
    m_statusText->Show(!text.empty());
}

void OIFrame::OnWorkerEventReconnecting(wxCommandEvent& event) {
    if (m_reports != nullptr) m_reports->reconnecting();
    m_pace.restart();
    const bool outageStarts = !m_reconnecting;
    m_reconnecting = true;
    int pauseMs = 0;
    m_reconnectAt = std::chrono::steady_clock::now();
    if (parsePayloadNumber(event.GetString(), &pauseMs) && pauseMs > 0)
        m_reconnectAt += std::chrono::milliseconds(pauseMs);
    showCountdown();
    if (outageStarts) announce(Announcements::Kind::Status, m_statusText->GetLabel());
    m_countdown.Start(COUNTDOWN_INTERVAL_MS);
}

// The window stays as the last pass left it while the package is judged.
void OIFrame::OnWorkerEventChecking(wxCommandEvent&) {
    endOutage();
    if (m_reports != nullptr) m_reports->transferEnded();
}

void OIFrame::showFinished() {
    stopTimers();
    m_panel->Show(true);
    const int range = std::max(m_gauge->GetRange(), 1);
    m_gauge->SetRange(range);
    m_gauge->SetValue(range);
    showStatusLine(finishedText());
    Layout();
    Fit();
    // The gauge has the focus again: a screen reader speaks its new name.
    m_gauge->SetFocus();
    announce(Announcements::Kind::Name, finishedText());
    if (!IsActive()) notifyFinished();
    Update();
}

void OIFrame::notifyFinished() {
    // Kept with the window: the desktop may tell of the notification later.
    m_notification = std::make_unique<wxNotificationMessage>(
        wxGetTranslation(APPLICATION_DISPLAY_NAME), finishedText(), this);
    m_notification->SetIcon(GetIcon());
    // A desktop without a notification service is told nothing, in no box.
    const wxLogNull noBoxes;
    const bool shown = m_notification->Show(wxNotificationMessage::Timeout_Auto);
    logStep(shown ? "the desktop was notified that the package is opened"
                  : "the desktop could not be notified that the package is opened");
}

// The whole seconds left until the next attempt, rounded up; once they are
// over, the attempt is under way.
void OIFrame::showCountdown() {
    const auto left = m_reconnectAt - std::chrono::steady_clock::now();
    const long seconds = static_cast<long>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (seconds <= 0) {
        m_countdown.Stop();
        showStatusLine(reconnectingText());
        return;
    }
    showStatusLine(countdownText(seconds));  // changes once a second
}

void OIFrame::OnWorkerEventEnd(wxCommandEvent& event) {
    if (m_reports == nullptr) endInstaller();  // no run to tell
    m_reports->packageCame(outcomeOf(event));
}

wxString OIFrame::warningFor(const PackageOutcome& outcome) const {
    return endingWarning(outcome.verdict, outcome.path, m_vendorDownloadPage,
                         wxString::FromUTF8(outcome.coding));
}

// Opens exactly the file that the worker vouched for; false, with the
// failure and the warning, when it is not that file or did not open.
bool OIFrame::handOff(const PackageOutcome& outcome, std::string* failure, wxString* warning) {
    if (!mayBeHandedOn(outcome)) {
        *warning = wxGetTranslation(INCOMPLETE_TEXT);  // not the file that was judged
        *failure = "the package's path no longer names the file that was judged";
        return false;
    }
    if (!openPackage(outcome.path, failure)) {
        *warning = translatedText(OPEN_FAILED_TEXT, {outcome.path});
        return false;
    }
    return true;
}

// Hands the package to the system's open command: the path is its one
// argument, passed whole, never through a shell. False when the command
// could not be run or ended with a failing status; failure then says so.
bool OIFrame::openPackage(const wxString& path, std::string* failure) {
    const std::string command = m_openCommand.utf8_string() + " " + path.utf8_string();
    logStep("opening the package: " + command);
    const wchar_t* const argv[] = {m_openCommand.wc_str(), path.wc_str(), nullptr};
    // The window stays as it is, the finished state painted, while the
    // command runs: not greyed out as a disabled one.
    const long status = wxExecute(argv, wxEXEC_SYNC | wxEXEC_NODISABLE);
    if (status != 0) {
        *failure = "the open command " + command +
                   (status < 0 ? std::string(" could not be run")
                               : " ended with status " + std::to_string(status));
        return false;
    }
    logStep("the open command ended with status 0");
    return true;
}

// The worker keeps posting to this window until its download ends, so the run
// ends here, before the window could be destroyed. A partial package stays
// for the next run to remove.
// The worker keeps posting to this window until its download ends: the run
// decides when the process ends, before the window could be destroyed.
void OIFrame::OnClose(wxCloseEvent&) {
    if (m_reports == nullptr) endInstaller();
    m_reports->closeAsked();
}

void OIFrame::reportTo(RunReports& reports) { m_reports = &reports; }

void OIFrame::downloadStarted(StopRequest& stop) { m_stop = &stop; }

void OIFrame::stopDownload() {
    // The worker writes what came, keeps the partial and its record, and ends:
    // its last event then ends the run.
    logStep("a stop was requested: the download keeps what came");
    OnHide();
    if (m_stop != nullptr) m_stop->request();
    m_stopDeadline.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        logFailure("the download did not end within " + std::to_string(STOP_DEADLINE_MS) +
                   " ms of the stop");
        if (m_reports != nullptr) m_reports->stopDeadlinePassed();
    });
    m_stopDeadline.StartOnce(STOP_DEADLINE_MS);
}
