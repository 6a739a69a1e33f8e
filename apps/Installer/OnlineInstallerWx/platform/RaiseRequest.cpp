#include "RaiseRequest.h"

#include <signal.h>

#include <atomic>

namespace {

const int RAISE_SIGNAL = SIGUSR1;

// Set by the signal's handler, which may do nothing else: a lock-free atomic.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void noteRequest(int) { g_requested.store(true); }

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
    if (holder > 0) (void)::kill(holder, RAISE_SIGNAL);
}
