#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The bounds of every exchange with a server. The same for the device list,
// the update query and the package, except where a field says otherwise.
struct HttpLimits {
    using Duration = std::chrono::milliseconds;

    Duration connect = std::chrono::seconds(10);        // to resolve the name and connect
    Duration stall = std::chrono::seconds(60);          // no data at any point: the exchange fails
    Duration head = std::chrono::minutes(2);            // until the status line and headers are in
    std::size_t maxHeadBytes = std::size_t{64} * 1024;  // status line and headers together
    std::size_t maxTextBytes = std::size_t{1024} * 1024;  // the body of the list or the query
    Duration textExchange = std::chrono::minutes(2);      // the whole list or query exchange
    // Progress, not a byte now and then, keeps a body coming: a body slower
    // than leastPaceBytesPerSecond over leastProgressTime is stalled,
    // whatever the size of its pieces (a source can choose them).
    std::size_t leastPaceBytesPerSecond = 1024;
    Duration leastProgressTime = std::chrono::minutes(1);

    // The bytes that leastProgressTime must bring at the least pace: at least one.
    std::size_t leastProgressBytes() const {
        const auto bytes =
            static_cast<std::size_t>(leastProgressTime.count()) * leastPaceBytesPerSecond / 1000;
        return bytes > 0 ? bytes : 1;
    }
};

// "60 s", or "400 ms" for a bound of no whole seconds: for the log.
inline std::string durationText(HttpLimits::Duration duration) {
    const long long ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}
