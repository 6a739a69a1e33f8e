#pragma once

// What the progress window says, in the user's language: the message, the
// stages, the megabytes, the countdown and the time left.

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The window's message, which also names the gauge.
wxString downloadingText();

// "0.5 / 1.0 MB": bytes received and announced, in megabytes of 2^20 bytes;
// "0.5 MB" when the size is unknown (negative). In the user's language, with
// the decimal separator of the locale that is in use ("." in C).
wxString sizeLabel(int receivedBytes, int totalBytes);

// Every text the size label may show, in the user's language, the widest
// counts for the megabytes: the label is made as wide as they need. It keeps
// the megabytes received through an outage.
std::vector<wxString> sizeLabelTexts();

// Every text the status line below the gauge may show, for its size.
std::vector<wxString> statusTexts();

// "about 2 minutes left": how long the rest of the download takes, in the
// user's language; in hours from 90 minutes on, and "less than a minute".
wxString timeLeftText(std::int64_t seconds);

// "1.2 MB/s": how fast the bytes come, in megabytes of 2^20 bytes a second
// with one decimal in the locale's form ("512 KB/s", whole kilobytes, below
// a megabyte); beside the time left where that is known: "about 2 minutes
// left, 1.2 MB/s".
wxString speedText(double bytesPerSecond);
wxString timeAndSpeedText(const wxString& timeLeft, const wxString& speed);

// What the run waits for before the download, as the headline says it.
enum class ProgressStage { LookingForDevice, AskingForDriver };
wxString stageText(ProgressStage stage);

// Every text the headline may show: the stages, then the download's message.
std::vector<wxString> headlineTexts();

// Below the gauge while the installer waits to reconnect: "Reconnecting..."
// while it tries, "reconnecting in 12 s" before.
wxString reconnectingText();
wxString countdownText(long seconds);

// Below the gauge when the server has sent nothing for a while.
wxString waitingText();

// Below the full gauge once the package is whole (and verified), while it
// goes to the open command.
wxString finishedText();

// The button that ends the run as the close box does, with its mnemonic;
// the message boxes' Cancel too.
wxString cancelText();
