#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// How fast a transfer's bytes come, over its last seconds, and so how long
// the rest will take: for the window, which says it.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    // The pace is known once it rests on this long a span of samples, and is
    // taken over at most the last SPAN_KEPT of them.
    static constexpr std::chrono::seconds LEAST_SPAN{3};
    static constexpr std::chrono::seconds SPAN_KEPT{20};
    // Bytes that come after this long without any start the pace anew: a
    // stall says nothing of the pace once they flow again.
    static constexpr std::chrono::seconds LONGEST_GAP{5};

    // The bytes received so far, at that moment.
    void received(std::int64_t bytes, Clock::time_point at);
    // The pace starts anew: after a reconnection, the old one says nothing.
    void restart() { m_samples.clear(); }
    // The seconds until totalBytes have come, when the pace is known and the
    // bytes do come.
    std::optional<std::int64_t> secondsLeft(std::int64_t totalBytes) const;
    // The bytes a second that come, when the pace is known and they do come.
    std::optional<double> bytesPerSecond() const;

private:
    // The samples' span where it tells the pace: at least LEAST_SPAN long,
    // with bytes coming.
    struct Span {
        std::chrono::milliseconds length;
        std::int64_t came;
        std::int64_t lastBytes;
    };
    std::optional<Span> knownSpan() const;

    std::deque<std::pair<Clock::time_point, std::int64_t>> m_samples;  // the oldest first
};
