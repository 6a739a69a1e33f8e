#pragma once

#include <map>
#include <string>
#include <vector>

// The test build of the installer, started as a child process on the test
// display, optionally with emulated USB devices (umockdev-run).
class InstallerRun {
public:
    struct Options {
        std::vector<std::string> arguments;
        // Added to the test's own; an empty value removes the variable.
        std::map<std::string, std::string> environment;
        std::string usbDevicesFile;      // umockdev description, or empty
        bool measurePeakMemory = false;  // see peakMemoryKiB()
        // A command that runs the installer ("prlimit ...", "unshare ..."): it
        // comes right before the installer's path.
        std::vector<std::string> wrapper;
        // Runs everything as this user (a uid and its group), when not -1.
        int runAsUser = -1;
        // The installer to run; empty for the test build in the build tree.
        std::string executable;
    };

    explicit InstallerRun(const Options& options);
    ~InstallerRun();  // kills the process if it still runs
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;

    // Waits for the process to end; the exit status, or -1 on timeout, or
    // 128 + signal when it was killed by one.
    int waitForExit(int timeoutMs);
    bool running();

    // Sends the signal to the installer's own process (not umockdev-run or a
    // wrapper around it); false when no such process runs.
    bool signalInstaller(int signal) const;

    std::string standardError() const;
    std::string standardOutput() const;
    // The installer's peak resident memory in KiB once it has ended, when the
    // options asked for it; -1 otherwise.
    long peakMemoryKiB() const;
    // Message boxes shown so far, one "caption|style|text" line each.
    std::vector<std::string> messages() const;

private:
    std::string peakMemoryPath() const;

    int m_pid = -1;
    int m_status = -1;
    std::string m_executable;
    std::string m_outputDirectory;
};

// The test build of the installer's executable.
std::string installerUnderTest();

struct _XDisplay;  // Xlib's display

// X11 helpers over xdotool, on the test display.
namespace screen {
// The id of a visible window whose title is exactly title, or "" after timeoutMs.
std::string waitForWindow(const std::string& title, int timeoutMs);
bool windowGone(const std::string& windowId, int timeoutMs);
void pressKey(const std::string& windowId, const std::string& key);
// Asks the window to close, as its close box does (WM_DELETE_WINDOW).
void requestClose(const std::string& windowId);
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry windowGeometry(const std::string& windowId);
Geometry screenSize();
// Saves a screenshot of the whole display as PNG; false on failure.
bool screenshot(const std::string& pngPath);
// The window as it is on the screen now, as PNG bytes (empty on failure).
std::string windowPicture(const std::string& windowId);
// Whether window lies above other among the root window's children, as the
// X server stacks them.
bool isAbove(const std::string& window, const std::string& other);
// What a screen reader reads of the programs on the test's accessibility bus,
// "ROLE|NAME|TEXT|VALUE|STATES" a line (see accessible-tree).
std::string accessibleTree();
// The same tree, each line ending with where the object and its text are on
// the screen: "|X,Y,WIDTH,HEIGHT|X,Y,WIDTH,HEIGHT" (see accessible-tree).
std::string accessibleTreeWithExtents();
// Waits until a line of that tree holds text; the tree then, or "" after
// timeoutMs.
std::string waitForAccessible(const std::string& text, int timeoutMs);

// A window of the test's own that has the keyboard's focus while it lives:
// every other window is then not in front.
class FocusedWindow {
public:
    FocusedWindow();
    ~FocusedWindow();
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;
    bool focused() const;  // whether the X server gives it the focus now

private:
    ::_XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
};

// What a screen reader is told while this lives: the changes of names and
// descriptions, and the announcements, "SECONDS|EVENT|ROLE|TEXT" a line
// (see accessible-events); heard from when the constructor returns.
class AccessibleEvents {
public:
    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    bool listening() const { return m_listening; }
    std::vector<std::string> lines() const;  // the events heard so far
    // Waits until an event's line holds text; false after timeoutMs.
    bool waitFor(const std::string& text, int timeoutMs) const;

private:
    std::string m_directory;
    int m_pid = -1;
    bool m_listening = false;
};
}  // namespace screen

std::string runCommand(const std::string& command);  // standard output of a shell command
