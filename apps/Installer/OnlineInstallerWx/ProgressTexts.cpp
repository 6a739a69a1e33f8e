#include "ProgressTexts.h"

#include "TransferResumption.h"
#include "TranslatedFormat.h"

#include <wx/translation.h>

#include <algorithm>
#include <climits>

namespace {

const char* const MESSAGE_TEXT =
    wxTRANSLATE("Downloading Corvane Driver (incl. 198 recognition languages)...");

// TRANSLATORS: megabytes received and megabytes announced, each with one
// decimal, in the size label beside the gauge.
const char* const RECEIVED_OF_TOTAL_LABEL = wxTRANSLATE("%s / %s MB");
// TRANSLATORS: megabytes received, with one decimal, when the size is unknown.
const char* const RECEIVED_LABEL = wxTRANSLATE("%s MB");
// TRANSLATORS: below the gauge while the installer tries the server again
// after the connection failed.
const char* const RECONNECTING_LABEL = wxTRANSLATE("Reconnecting...");
// TRANSLATORS: below the gauge while the installer waits before it tries
// the server again; %s is a number of seconds, counting down.
const char* const RECONNECTING_IN_LABEL = wxTRANSLATE("reconnecting in %s s");
// TRANSLATORS: below the full gauge, once the driver is downloaded (and
// verified), while it goes to the system to be installed.
const char* const FINISHED_LABEL = wxTRANSLATE("Download complete. Opening the installer...");
// TRANSLATORS: the button that stops the download, and a message box's
// Cancel; "&" marks the key that, with Alt, presses it.
const char* const CANCEL_LABEL = wxTRANSLATE("&Cancel");
// Below the gauge while the package comes: how long the rest will take, or
// that the server has sent nothing for a while.
// TRANSLATORS: below the gauge, when the rest of the download takes less
// than a minute at its pace.
const char* const LESS_THAN_A_MINUTE_LEFT = wxTRANSLATE("less than a minute left");
// TRANSLATORS: below the gauge, how long the rest of the download takes at
// its pace; %s is the number of minutes.
const CountedText MINUTES_LEFT = COUNTED_TEXT("about %s minute left", "about %s minutes left");
// TRANSLATORS: below the gauge, how long the rest of the download takes at
// its pace; %s is the number of hours.
const CountedText HOURS_LEFT = COUNTED_TEXT("about %s hour left", "about %s hours left");
// TRANSLATORS: below the gauge, how fast the download comes: megabytes a
// second, with one decimal.
const char* const SPEED_LABEL = wxTRANSLATE("%s MB/s");
// TRANSLATORS: below the gauge, how fast the download comes when it is
// slower than a megabyte a second: kilobytes (of 1,024 bytes) a second.
const char* const SLOW_SPEED_LABEL = wxTRANSLATE("%s KB/s");
const double BYTES_PER_KILOBYTE = 1024.0;
// TRANSLATORS: below the gauge: %1$s is how long the rest takes ("about 2
// minutes left"), %2$s how fast it comes ("1.2 MB/s").
const char* const TIME_AND_SPEED_LABEL = wxTRANSLATE("%1$s, %2$s");
// The widest speed the status line shows, in megabytes a second.
const double WIDEST_SPEED_MEGABYTES = 8888.8;
// TRANSLATORS: below the gauge, when the server has sent nothing for a while.
const char* const WAITING_LABEL = wxTRANSLATE("waiting for the server...");
// The widest count that the time left shows.
const unsigned WIDEST_TIME_COUNT = 88;
const int SECONDS_PER_MINUTE = 60;
const int MINUTES_SHOWN_UP_TO = 90;  // then hours
// In the order of ProgressStage.
const char* const STAGE_LABELS[] = {
    // TRANSLATORS: the window's headline (and the gauge's spoken name) while
    // the installer asks the server for the supported devices and looks for
    // them on USB.
    wxTRANSLATE("Looking for the Corvane..."),
    // TRANSLATORS: the window's headline (and the gauge's spoken name) while
    // the installer asks the update server for the newest driver.
    wxTRANSLATE("Asking for the newest driver..."),
};
const float BYTES_PER_MEGABYTE = 1048576.0f;

}  // namespace

wxString downloadingText() { return wxGetTranslation(MESSAGE_TEXT); }

wxString stageText(ProgressStage stage) {
    return wxGetTranslation(STAGE_LABELS[static_cast<int>(stage)]);
}

wxString reconnectingText() { return wxGetTranslation(RECONNECTING_LABEL); }

wxString cancelText() { return wxGetTranslation(CANCEL_LABEL); }

wxString countdownText(long seconds) {
    return translatedText(RECONNECTING_IN_LABEL, {wxString::Format("%ld", seconds)});
}

wxString waitingText() { return wxGetTranslation(WAITING_LABEL); }

wxString finishedText() { return wxGetTranslation(FINISHED_LABEL); }

std::vector<wxString> sizeLabelTexts() { return {sizeLabel(INT_MAX, INT_MAX)}; }

std::vector<wxString> headlineTexts() {
    std::vector<wxString> texts;
    for (const char* stage : STAGE_LABELS) texts.push_back(wxGetTranslation(stage));
    texts.push_back(downloadingText());
    return texts;
}

std::vector<wxString> statusTexts() {
    const wxString widestSpeed = speedText(WIDEST_SPEED_MEGABYTES * BYTES_PER_MEGABYTE);
    std::vector<wxString> times{wxGetTranslation(LESS_THAN_A_MINUTE_LEFT)};
    for (const CountedText& counted : {MINUTES_LEFT, HOURS_LEFT})
        for (const unsigned count : {1u, 2u, 5u, WIDEST_TIME_COUNT})
            times.push_back(translatedCount(counted, count, {wxString::Format("%u", count)}));
    std::vector<wxString> texts{waitingText(), finishedText(), widestSpeed, reconnectingText(),
                                countdownText(LONGEST_WAIT_SECONDS)};
    for (const wxString& time : times) texts.push_back(timeAndSpeedText(time, widestSpeed));
    return texts;
}

wxString speedText(double bytesPerSecond) {
    if (bytesPerSecond < BYTES_PER_MEGABYTE)
        return translatedText(SLOW_SPEED_LABEL,
                              {wxString::FromDouble(bytesPerSecond / BYTES_PER_KILOBYTE, 0)});
    return translatedText(SPEED_LABEL,
                          {wxString::FromDouble(bytesPerSecond / BYTES_PER_MEGABYTE, 1)});
}

wxString timeAndSpeedText(const wxString& timeLeft, const wxString& speed) {
    return translatedText(TIME_AND_SPEED_LABEL, {timeLeft, speed});
}

wxString timeLeftText(std::int64_t seconds) {
    if (seconds < SECONDS_PER_MINUTE) return wxGetTranslation(LESS_THAN_A_MINUTE_LEFT);
    const std::int64_t minutes = (seconds + SECONDS_PER_MINUTE / 2) / SECONDS_PER_MINUTE;
    const bool inHours = minutes >= MINUTES_SHOWN_UP_TO;
    const auto count = static_cast<unsigned>(
        std::min<std::int64_t>(inHours ? (minutes + 30) / 60 : minutes, UINT_MAX));
    return translatedCount(inHours ? HOURS_LEFT : MINUTES_LEFT, count,
                           {wxString::Format("%u", count)});
}

wxString sizeLabel(int receivedBytes, int totalBytes) {
    // Each count becomes a single-precision number before it is divided, so
    // that 26,266,829 bytes (26,266,828 in single precision) read 25.0, not 25.1.
    const float received = static_cast<float>(receivedBytes) / BYTES_PER_MEGABYTE;
    const float total = static_cast<float>(totalBytes) / BYTES_PER_MEGABYTE;
    // One digit after the decimal separator of the user's locale ("." in C).
    const int digits = 1;
    if (totalBytes < 0)  // the size is not known
        return translatedText(RECEIVED_LABEL, {wxString::FromDouble(received, digits)});
    return translatedText(RECEIVED_OF_TOTAL_LABEL, {wxString::FromDouble(received, digits),
                                                    wxString::FromDouble(total, digits)});
}
