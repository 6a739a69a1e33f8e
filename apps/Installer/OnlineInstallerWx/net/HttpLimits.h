#pragma once

#include <cstddef>

// The bounds of every exchange with a server. The same for the device list,
// the update query and the package, except where a field says otherwise.
struct HttpLimits {
    long connectSeconds = 10;                           // to resolve the name and connect
    long stallSeconds = 60;                             // no data at any point: the exchange fails
    long headSeconds = 2L * 60;                         // until the status line and headers are in
    std::size_t maxHeadBytes = std::size_t{64} * 1024;  // status line and headers together
    std::size_t maxTextBytes = std::size_t{1024} * 1024;  // the body of the list or the query
    long textExchangeSeconds = 2L * 60;                   // the whole list or query exchange
    // Progress, not a byte now and then, keeps a body coming: fewer than
    // leastProgressBytes in leastProgressSeconds is a stall.
    std::size_t leastProgressBytes = 1024;
    long leastProgressSeconds = 2L * 60;
};
