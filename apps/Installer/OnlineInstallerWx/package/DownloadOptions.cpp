#include "DownloadOptions.h"

#include <chrono>
#include <thread>

void DownloadOptions::sleepFor(unsigned long microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
