#include "SupportLog.h"

#include "PrivateFiles.h"
#include "Utf8Text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

const char* const SUPPORT_LOG_NAME = OI_COMMAND_NAME ".log";

namespace {

const char* const COMMAND_PREFIX = OI_COMMAND_NAME ": ";
const char* const CUT_MARK = "...";
const char* const BOUND_REACHED = "the log has reached its bound; later steps are not written";

// Set on the main thread before the worker starts, read by both threads: each
// line goes out in one write to a file opened for appending, and the bytes
// taken are counted without a lock.
std::atomic<int> g_logFd{-1};
std::atomic<std::size_t> g_logBytes{0};

// The text as a line shows it: cut to the bound, never inside a character,
// and every control character as "?", so that one step makes one line.
std::string shownText(const std::string& text) {
    std::string shown = text;
    if (shown.size() > MOST_SUPPORT_LINE_BYTES) {
        std::size_t cut = MOST_SUPPORT_LINE_BYTES - std::char_traits<char>::length(CUT_MARK);
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80) --cut;
        shown = shown.substr(0, cut) + CUT_MARK;
    }
    return withControlsShown(shown);
}

// GNU's strerror_r gives its text, the POSIX one (macOS) a status.
[[maybe_unused]] const char* errorResult(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorResult(int status, const char* buffer) {
    return status == 0 ? buffer : "an unknown error";
}

std::string lineForNow(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return supportLogLine(static_cast<std::time_t>(milliseconds / 1000),
                          static_cast<int>(milliseconds % 1000), text);
}

void writeToLog(const std::string& line) {
    const int fd = g_logFd.load();
    if (fd < 0) return;
    // Room is kept for the line that says the bound was reached; every time
    // stamp has the same length.
    static const std::size_t room =
        MOST_SUPPORT_LOG_BYTES - supportLogLine(0, 0, BOUND_REACHED).size();
    const std::size_t before = g_logBytes.fetch_add(line.size());
    if (before + line.size() <= room) {
        (void)writeAll(fd, line.data(), line.size());  // a full disk leaves the log as it is
    } else if (before <= room) {
        const std::string last = lineForNow(BOUND_REACHED);  // only the first line past the room
        (void)writeAll(fd, last.data(), last.size());
    }
}

}  // namespace

bool openSupportLog(const std::string& path) {
    closeSupportLog();
    ::unlink(path.c_str());
    const int fd = openOwnRegularFile(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
    g_logBytes.store(0);
    g_logFd.store(fd);
    return fd >= 0;
}

void closeSupportLog() {
    const int fd = g_logFd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void logStep(const std::string& text) { writeToLog(lineForNow(text)); }

void logFailure(const std::string& text) {
    writeToLog(lineForNow(text));
    sayOnStandardError(COMMAND_PREFIX + shownText(text));  // the same words
}

void sayOnStandardError(const std::string& line) {
    const std::string said = line + "\n";
    (void)std::fwrite(said.data(), 1, said.size(), stderr);
    (void)std::fflush(stderr);
}

std::string supportLogLine(std::time_t seconds, int milliseconds, const std::string& text) {
    std::tm utc{};
    char time[32] = {};
    if (::gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc) == 0)
        time[0] = '\0';
    char fraction[8] = {};
    (void)std::snprintf(fraction, sizeof fraction, ".%03dZ ", milliseconds % 1000);
    return time + std::string(fraction) + shownText(text) + "\n";
}

std::string errorText(int error) {
    char buffer[256] = {};
    return errorResult(strerror_r(error, buffer, sizeof buffer), buffer);
}
