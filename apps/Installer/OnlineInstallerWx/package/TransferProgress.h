#pragma once

#include <chrono>
#include <cstdint>

// Hears of a package transfer as it goes.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    // Once, when the first answer has begun: its size, -1 when unknown.
    virtual void sizeAnnounced(std::int32_t bytes) = 0;
    // After each whole pass: the bytes written so far.
    virtual void passWritten(std::int32_t totalBytes) = 0;
    // As the bytes of a pass arrive, before it is written: the bytes
    // received so far (those written and those of the pass under way). Called
    // for every piece the connection gives: a receiver that shows it keeps
    // its own pace.
    virtual void bytesArriving(std::int64_t receivedBytes) { (void)receivedBytes; }
    // Before each attempt to resume that follows one that got no connection
    // or no answer: the installer is reconnecting after this pause.
    virtual void reconnecting(std::chrono::milliseconds pause) = 0;
};
