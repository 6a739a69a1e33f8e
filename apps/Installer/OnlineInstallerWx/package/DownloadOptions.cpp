/*
 * Pauses the worker through the pause hook if set, else the stop object's timed wait, else a plain
 * sleep.
 */
#include "DownloadOptions.h"

#include <chrono>
#include <thread>

void DownloadOptions::wait(unsigned long microseconds) const {
    if (stopRequested()) return;
    if (pause)
        pause(microseconds);
    else if (http.stop != nullptr)
        (void)http.stop->pauseFor(std::chrono::microseconds(microseconds));
    else
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
