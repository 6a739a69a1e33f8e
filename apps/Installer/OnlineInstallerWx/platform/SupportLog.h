#pragma once

// The support log: one line for each step of a run, with the time, for a user
// to send to support. Started with -v, the installer writes it to a file of
// its own in the download folder; every failure that a user sees in a box is
// also said in one line on the standard error stream, in the same words. The
// lines are English and hold nothing secret: no credentials, no query. The
// functions below may be called from any thread, except where said.

#include <cstddef>
#include <ctime>
#include <string>

// The log's file name in the download folder, beside the device log.
extern const char* const SUPPORT_LOG_NAME;

// The most bytes of the log file, whose last line then says that it is full,
// and of one step's text, which is cut to end in "...".
const std::size_t MOST_SUPPORT_LOG_BYTES = std::size_t{1024} * 1024;
const std::size_t MOST_SUPPORT_LINE_BYTES = 1024;

// Starts the log at path, created new (mode 0600) after whatever stood there
// (a link itself, not its target) is removed; false when it cannot be, and
// the run goes on without it. Main thread, before the download starts.
bool openSupportLog(const std::string& path);
// Ends the log (for tests: a run ends with the process).
void closeSupportLog();

// A step, in the log when one is open.
void logStep(const std::string& text);
// A failure that the user is told of in a box: in the log, and on the
// standard error stream as "corvane-online-installer: TEXT".
void logFailure(const std::string& text);
// Says a line on the standard error stream as it is (nothing more can be said
// where that stream is gone).
void sayOnStandardError(const std::string& line);

// The line that a step's text makes: the UTC time to the millisecond, a
// blank, the text cut to MOST_SUPPORT_LINE_BYTES with every control character
// (C0, DEL and C1) and every byte outside UTF-8 as "?", and a line feed.
std::string supportLogLine(std::time_t seconds, int milliseconds, const std::string& text);

// The system's words for an errno value ("No space left on device").
std::string errorText(int error);
