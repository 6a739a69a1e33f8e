#include "TransferPace.h"

void TransferPace::received(std::int64_t bytes, Clock::time_point at) {
    if (!m_samples.empty() && bytes < m_samples.back().second) m_samples.clear();  // a new file
    if (!m_samples.empty() && at - m_samples.back().first > LONGEST_GAP) m_samples.clear();
    m_samples.emplace_back(at, bytes);
    while (m_samples.size() > 2 && at - m_samples[1].first >= SPAN_KEPT) m_samples.pop_front();
}

std::optional<TransferPace::Span> TransferPace::knownSpan() const {
    if (m_samples.size() < 2) return std::nullopt;
    const auto& [firstAt, firstBytes] = m_samples.front();
    const auto& [lastAt, lastBytes] = m_samples.back();
    const Span span{std::chrono::duration_cast<std::chrono::milliseconds>(lastAt - firstAt),
                    lastBytes - firstBytes, lastBytes};
    if (span.length < LEAST_SPAN || span.came <= 0) return std::nullopt;
    return span;
}

std::optional<std::int64_t> TransferPace::secondsLeft(std::int64_t totalBytes) const {
    const std::optional<Span> span = knownSpan();
    if (!span || totalBytes < span->lastBytes) return std::nullopt;
    // (total - last) / (came / span), in whole seconds rounded up.
    const long double left = static_cast<long double>(totalBytes - span->lastBytes) *
                             static_cast<long double>(span->length.count()) / span->came / 1000;
    return static_cast<std::int64_t>(left) + (left > static_cast<std::int64_t>(left) ? 1 : 0);
}

std::optional<double> TransferPace::bytesPerSecond() const {
    const std::optional<Span> span = knownSpan();
    if (!span) return std::nullopt;
    return static_cast<double>(span->came) * 1000 / static_cast<double>(span->length.count());
}
