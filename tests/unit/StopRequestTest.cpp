// The run's stop request: a pause hears it within a fraction of a second,
// and a requested stop cuts short every later wait.
#include "DownloadOptions.h"
#include "StopRequest.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(StopRequest, EndsAPauseThatIsUnderWay) {
    StopRequest stop;
    EXPECT_FALSE(stop.pauseFor(std::chrono::milliseconds(1)));
    std::thread asker([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    // An hour's pause: it can only end by the request.
    EXPECT_TRUE(stop.pauseFor(std::chrono::hours(1)));
    asker.join();
    EXPECT_TRUE(stop.requested());
    EXPECT_TRUE(stop.pauseFor(std::chrono::hours(1)));  // at once, once requested
}

TEST(StopRequest, CutsShortTheWorkersWaits) {
    StopRequest stop;
    DownloadOptions options{InstallerSettings()};
    options.http.stop = &stop;
    EXPECT_FALSE(options.stopRequested());
    stop.request();
    EXPECT_TRUE(options.stopRequested());
    int pauses = 0;
    options.pause = [&pauses](unsigned long) { ++pauses; };
    options.wait(3600000000UL);
    EXPECT_EQ(0, pauses) << "a stopped run pauses no more";
}

}  // namespace
