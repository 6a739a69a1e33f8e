#include "RaiseRequest.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __APPLE__
#include <libproc.h>
#endif

#include <atomic>
#include <string>

namespace {

const int RAISE_SIGNAL = SIGUSR1;

// Set by the signal's handler, which may do nothing else: a lock-free atomic.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void noteRequest(int) { g_requested.store(true); }

// Whether the process runs this very program for this user: a lock on the
// file can be held by any program of the user's (a backup tool, a test, a
// mistake), and the signal would end one that does not listen for it.
bool isThisProgramOfThisUser(pid_t process) {
#ifdef __APPLE__
    char theirs[PROC_PIDPATHINFO_MAXSIZE] = {};
    char ours[PROC_PIDPATHINFO_MAXSIZE] = {};
    struct proc_bsdshortinfo info {};
    return proc_pidpath(process, theirs, sizeof theirs) > 0 &&
           proc_pidpath(::getpid(), ours, sizeof ours) > 0 && std::string(theirs) == ours &&
           proc_pidinfo(process, PROC_PIDT_SHORTBSDINFO, 0, &info, sizeof info) ==
               static_cast<int>(sizeof info) &&
           info.pbsi_uid == ::geteuid();
#else
    const std::string folder = "/proc/" + std::to_string(process);
    struct stat owner {
    }, theirs{}, ours{};
    return ::stat(folder.c_str(), &owner) == 0 && owner.st_uid == ::geteuid() &&
           ::stat((folder + "/exe").c_str(), &theirs) == 0 &&
           ::stat("/proc/self/exe", &ours) == 0 && theirs.st_dev == ours.st_dev &&
           theirs.st_ino == ours.st_ino;
#endif
}

}  // namespace

void listenForRaiseRequests() {
    struct sigaction action {};
    action.sa_handler = noteRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a call under way goes on
    (void)::sigaction(RAISE_SIGNAL, &action, nullptr);
}

bool raiseRequested() { return g_requested.exchange(false); }

void askToRaise(pid_t holder) {
    if (holder > 0 && isThisProgramOfThisUser(holder)) (void)::kill(holder, RAISE_SIGNAL);
}
