#include "StopRequest.h"

#include <signal.h>

#include <algorithm>
#include <thread>

namespace {

// How often a pause looks whether a stop was requested: a stop is heard
// within this, and a pause costs nothing worth measuring.
const std::chrono::milliseconds STOP_LOOK_INTERVAL(50);

extern "C" void requestStop(int) { runStopRequest().request(); }

}  // namespace

bool StopRequest::pauseFor(std::chrono::microseconds time) const {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, STOP_LOOK_INTERVAL));
    }
    return true;
}

StopRequest& runStopRequest() {
    static StopRequest request;
    return request;
}

void stopOnTermination() {
    (void)runStopRequest();  // made before a signal can need it
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    (void)::sigaction(SIGTERM, &action, nullptr);
}
