/*
 * Starts the installer, or another program, inside optional wrappers and in a process group of its
 * own, and collects its output, message trace and peak memory in a temporary directory that goes
 * with the object. The exit status is gathered by polling without blocking, and the destructor
 * kills what is left of the group before it reads the error output a last time. The screen
 * functions watch and drive the display from outside, partly through command line tools run in a
 * shell and partly through Xlib. Those that wait look at least once and then poll until a
 * deadline.
 */
#include "InstallerRun.h"

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string installerUnderTest() { return OI_INSTALLER_UNDER_TEST; }

InstallerRun::InstallerRun(const Options& options) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/oi-run-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot create the output directory");
    }
    m_outputDirectory = pattern;

    std::vector<std::string> command;
    // The wrappers are put together from the outside in, each one starting the rest of the line.
    // With user 1000 and a devices file the command reads: setpriv with its options, --,
    // umockdev-run --device FILE, --, then the program and its arguments.
    if (options.runAsUser != -1) {
        const std::string id = std::to_string(options.runAsUser);
        command = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
        // mkdtemp makes the directory accessible to its owner alone, so without this the program
        // could not create its message trace there once setpriv has changed the user.
        if (::chown(m_outputDirectory.c_str(), options.runAsUser, options.runAsUser) != 0) {
            throw std::runtime_error("cannot hand the output directory to the user");
        }
    }
    if (!options.usbDevicesFile.empty()) {
        command.insert(command.end(), {"umockdev-run", "--device", options.usbDevicesFile, "--"});
    }
    if (options.measurePeakMemory) {
        command.insert(command.end(), {"/usr/bin/time", "-f", "%M", "-o", peakMemoryPath()});
    }
    command.insert(command.end(), options.wrapper.begin(), options.wrapper.end());
    m_executable = options.executable.empty() ? installerUnderTest() : options.executable;
    command.push_back(m_executable);
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());

    ChildProcess child;
    child.command = command;
    child.environment = options.environment;
    // emplace leaves an entry that the options already hold for this variable as it is.
    child.environment.emplace("OI_TEST_MESSAGE_TRACE", m_outputDirectory + "/messages");
    child.outputPath = m_outputDirectory + "/stdout";
    child.errorPath = m_outputDirectory + "/stderr";
    child.ownProcessGroup = true;  // one group with umockdev-run's child, killed together
    m_pid = startChild(child);
}

// The order matters: the group is killed first, then the child is reaped, then its error output is
// read, and only then does the directory that holds it go.
InstallerRun::~InstallerRun() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);  // whatever of the run is left, the installer included
    }
    if (running()) {
        waitForExit(5000);
    }
    // In a sanitizer build a report fails the test, whatever the test looked at.
    const std::string error = standardError();
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                               "runtime error:", "WARNING: ThreadSanitizer"}) {
        if (error.find(report) != std::string::npos) {
            ADD_FAILURE() << "the installer reported:\n" << error;
            break;
        }
    }
    // The overload with an error code does not throw when the removal fails, as a destructor must
    // not.
    std::error_code ignored;
    std::filesystem::remove_all(m_outputDirectory, ignored);
}

// m_pid may belong to a wrapper such as umockdev-run, so the installer is looked for by the file
// it runs. Device and inode are compared rather than paths, so a symbolic link to the program
// matches too. True when at least one process got the signal.
bool InstallerRun::signalInstaller(int signal) const {
    // The processes of the run's group whose program is the installer.
    struct stat installer {};
    if (m_pid <= 0 || ::stat(m_executable.c_str(), &installer) != 0) return false;
    bool signalled = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes; others, such as "self" or "meminfo",
        // would also make stol throw.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        struct stat program {};
        // A process that ended since the directory was read fails one of these calls and is passed
        // over.
        if (::getpgid(pid) != m_pid || ::stat((entry.path() / "exe").c_str(), &program) != 0 ||
            program.st_dev != installer.st_dev || program.st_ino != installer.st_ino)
            continue;
        // kill stands first, so that a later match still gets the signal when an earlier one
        // already had it.
        signalled = ::kill(pid, signal) == 0 || signalled;
    }
    return signalled;
}

// Besides answering, this reaps the child. waitpid hands out a status only once, so it is kept in
// m_status, where -1 means that none has been collected yet.
bool InstallerRun::running() {
    if (m_status != -1 || m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // A death by signal is told as a shell tells it: SIGKILL, signal 9, gives 137, while a
        // plain exit with 3 gives 3.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// Gives -1 when the time is up, and the process then goes on running. A run that could not be
// started also gives -1, without waiting.
int InstallerRun::waitForExit(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (Clock::now() > deadline) {
            return -1;
        }
        sleepMs(20);
    }
    return m_status;
}

std::string InstallerRun::standardError() const { return readFile(m_outputDirectory + "/stderr"); }

std::string InstallerRun::standardOutput() const { return readFile(m_outputDirectory + "/stdout"); }

std::string InstallerRun::peakMemoryPath() const { return m_outputDirectory + "/peak"; }

// The last line that begins with a digit counts; -1 when there is none.
long InstallerRun::peakMemoryKiB() const {
    // time writes a line about a status other than 0 before the figure.
    std::istringstream in(readFile(peakMemoryPath()));
    long peak = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            peak = std::atol(line.c_str());
        }
    }
    return peak;
}

std::vector<std::string> InstallerRun::messages() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(m_outputDirectory + "/messages"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives back what the command wrote to standard output. Its exit status is dropped, so callers see
// a failure only as empty or missing text. The bytes are appended by count, which keeps null bytes
// in binary output such as a picture.
std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return output;
}

namespace screen {

// A title outside Latin-1 is set in _NET_WM_NAME alone, which xdotool's
// search does not read: each visible window's name is compared instead.
std::string waitForWindow(const std::string& title, int timeoutMs) {
    // The title becomes a single-quoted shell word. Each quote in it closes the word, adds an
    // escaped quote and opens the word again: It's becomes It'\''s.
    std::string quoted;
    for (const char c : title) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    const std::string search =
        "for w in $(xdotool search --onlyvisible --class . 2>/dev/null); do "
        "[ \"$(xdotool getwindowname $w 2>/dev/null)\" = '" +
        quoted + "' ] && echo $w; done";
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search runs before the deadline is looked at, so a timeout of 0 means exactly one look.
    do {
        std::string found = runCommand(search);
        if (!found.empty()) {
            // When several windows bear the title, the first id printed is taken.
            return found.substr(0, found.find('\n'));
        }
        sleepMs(100);
    } while (Clock::now() < deadline);
    return std::string();
}

// A hidden window reports another map state, and a destroyed one makes xwininfo print no state at
// all; both count as gone.
bool windowGone(const std::string& windowId, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const std::string state =
            runCommand("xwininfo -id " + windowId + " 2>/dev/null | grep 'Map State'");
        if (state.find("IsViewable") == std::string::npos) {
            return true;
        }
        sleepMs(100);
    } while (Clock::now() < deadline);
    return false;
}

// Compares the places of two windows in the stacking order of the root window's children: 5
// against 3 is above. A window that is not a direct child of the root keeps the place -1, and the
// answer is then false.
bool isAbove(const std::string& window, const std::string& other) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int windowAt = -1;
    int otherAt = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {  // the bottom-most first
            // stoul reads the id as decimal, the form in which xdotool prints it; an id written
            // with 0x would come out as 0.
            windowAt = children[i] == std::stoul(window) ? static_cast<int>(i) : windowAt;
            otherAt = children[i] == std::stoul(other) ? static_cast<int>(i) : otherAt;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return windowAt >= 0 && otherAt >= 0 && windowAt > otherAt;
}

std::string accessibleTree() {
    return runCommand(OI_TEST_SUPPORT_DIRECTORY "/accessible-tree 2>/dev/null");
}

std::string accessibleTreeWithExtents() {
    return runCommand(OI_TEST_SUPPORT_DIRECTORY "/accessible-tree --extents 2>/dev/null");
}

// Returns the very tree in which the text was found, so that a caller's further checks look at the
// same moment; empty when the time is up.
std::string waitForAccessible(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const std::string tree = accessibleTree();
        if (tree.find(text) != std::string::npos) {
            return tree;
        }
        sleepMs(100);
    } while (Clock::now() < deadline);
    return std::string();
}

FocusedWindow::FocusedWindow() : m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64, 64, 0, 0, 0);
    // Asked for before the window is mapped: otherwise MapNotify would not be sent here and the
    // loop below would wait for ever.
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapRaised(m_display, m_window);
    for (XEvent event{}; event.type != MapNotify;) XNextEvent(m_display, &event);
    // The X server refuses the focus to a window that is not viewable, hence the wait for
    // MapNotify before this.
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    // Waits until the server has dealt with the request, so that the focus has been set when the
    // constructor returns.
    XSync(m_display, False);
}

FocusedWindow::~FocusedWindow() {
    if (m_display == nullptr) return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

// Asks the server each time, so it turns false once another window has taken the focus.
bool FocusedWindow::focused() const {
    if (m_display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == m_window;
}

// Returns once the listener has written its first line, "listening", so that a test does not cause
// events before anyone hears them. After 60 seconds without that line m_listening stays false.
AccessibleEvents::AccessibleEvents() {
    char pattern[] = "/tmp/accessible-events-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    m_directory = pattern;
    ChildProcess listener;
    listener.command = {OI_TEST_SUPPORT_DIRECTORY "/accessible-events", m_directory + "/events"};
    m_pid = startChild(listener);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (m_pid > 0 && !m_listening && Clock::now() < deadline) {
        m_listening = readFile(m_directory + "/events").rfind("listening\n", 0) == 0;
        if (!m_listening) sleepMs(50);
    }
}

AccessibleEvents::~AccessibleEvents() {
    // The listener is waited for after the signal, so it no longer writes when its directory is
    // removed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_directory.empty()) std::filesystem::remove_all(m_directory);
}

std::vector<std::string> AccessibleEvents::lines() const {
    std::vector<std::string> events;
    // The listener may be in the middle of a line. From "listening\nfoc" only the first 10
    // characters are kept; without any line end, rfind gives npos, npos + 1 is 0, and nothing is
    // kept.
    const std::string written = readFile(m_directory + "/events");
    std::istringstream in(written.substr(0, written.rfind('\n') + 1));  // whole lines only
    for (std::string line; std::getline(in, line);) {
        if (line != "listening") events.push_back(line);
    }
    return events;
}

// Each round reads the events from the beginning, so one that came before this call is found as
// well.
bool AccessibleEvents::waitFor(const std::string& text, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        sleepMs(100);
    } while (Clock::now() < deadline);
    return false;
}

// The key goes to whichever window has the focus, so xdotool first moves the focus and, with
// --sync, waits until it has arrived.
void pressKey(const std::string& windowId, const std::string& key) {
    runCommand("xdotool windowfocus --sync " + windowId + " key " + key + " 2>/dev/null");
}

// Sends the message by which a window manager passes on a click on the close box. The program
// handles it itself and may run its own closing steps, unlike a client that is killed.
void requestClose(const std::string& windowId) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// xdotool prints lines such as WIDTH=640. Lines with other names are ignored, and a field whose
// line does not come keeps its default value.
Geometry windowGeometry(const std::string& windowId) {
    Geometry geometry;
    std::istringstream in(runCommand("xdotool getwindowgeometry --shell " + windowId));
    for (std::string line; std::getline(in, line);) {
        const std::string name = line.substr(0, line.find('='));
        const int value = std::atoi(line.substr(line.find('=') + 1).c_str());
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

Geometry screenSize() {
    Geometry geometry;
    std::istringstream in(runCommand("xdotool getdisplaygeometry"));
    in >> geometry.width >> geometry.height;
    return geometry;
}

// The path stands in single quotes in the shell command, so it must not contain one itself.
bool screenshot(const std::string& pngPath) {
    return std::system(("import -window root '" + pngPath + "' 2>/dev/null").c_str()) == 0;
}

// The picture is written to standard output as PNG and comes back as raw bytes; the string is
// empty when import writes nothing.
std::string windowPicture(const std::string& windowId) {
    return runCommand("import -window " + windowId + " png:- 2>/dev/null");
}

}  // namespace screen
