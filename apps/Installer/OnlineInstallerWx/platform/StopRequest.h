#pragma once

#include <atomic>
#include <chrono>

// A request that the run stop, where every part of a run that waits hears it:
// the exchange under way, the pause between passes or attempts, and the pass
// writer, which then writes what has come. The window's close (its box,
// Escape, Ctrl+W) and SIGTERM request it. Safe to request from a signal
// handler; any thread reads it.
class StopRequest {
public:
    void request() { m_requested.store(true); }
    bool requested() const { return m_requested.load(); }
    // Sleeps that long, or less once a stop is requested: whether one was.
    bool pauseFor(std::chrono::microseconds time) const;

private:
    std::atomic<bool> m_requested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
};

// The run's one stop request.
StopRequest& runStopRequest();

// From now on SIGTERM requests the run's stop instead of ending the process
// at once (the main loop then ends the run as the window's close does).
void stopOnTermination();
