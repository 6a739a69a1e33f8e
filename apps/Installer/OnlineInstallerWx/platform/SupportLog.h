#pragma once

// The support log: one line for each step of a run, with the time, for a user
// to send to support. Started with -v, the installer writes it to a file of
// its own in the download folder; every failure that a user sees in a box is
// also said in one line on the standard error stream, in the same words. The
// lines are English and hold nothing secret: no credentials, no query.

#include <cstddef>
#include <ctime>
#include <string>

// The log's file name in the download folder, beside the device log.
extern const char* const SUPPORT_LOG_NAME;

// The most bytes the log file takes; a line that would pass the bound ends
// the log with a line that says so.
const std::size_t MOST_SUPPORT_LOG_BYTES = std::size_t{1024} * 1024;

// The most bytes of one step's text; a longer one is cut and ends in "...".
const std::size_t MOST_SUPPORT_LINE_BYTES = 1024;

// Starts the log at path: whatever stood there (a link itself, not its
// target) is removed, and the log is created new, mode 0600. False when it
// cannot be created; the run then goes on without it. Called on the main
// thread, before the download starts.
bool openSupportLog(const std::string& path);

// Ends the log (for tests: a run ends with the process).
void closeSupportLog();

// A step, in the log when one is open. Any thread.
void logStep(const std::string& text);

// A failure that the user is told of in a box: in the log, and on the
// standard error stream as "corvane-online-installer: TEXT". Any thread.
void logFailure(const std::string& text);

// Says a line to the user on the standard error stream, as it is; nothing
// more can be said where that stream is gone. Any thread.
void sayOnStandardError(const std::string& line);

// The line that a step's text makes: the UTC time to the millisecond, a
// blank, the text with every control character (C0, DEL and C1) and every
// byte outside UTF-8 as "?", cut to
// MOST_SUPPORT_LINE_BYTES, and a line feed.
std::string supportLogLine(std::time_t seconds, int milliseconds, const std::string& text);

// The system's words for an errno value ("No space left on device"); any
// thread.
std::string errorText(int error);
