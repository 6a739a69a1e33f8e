#pragma once

#include "TlsFileServer.h"

#include <cstddef>
#include <string>

// A relay on a free loopback port in front of an HTTP server (a Unix socket
// or a loopback port), for the life of the object, that closes the first
// connection after cutAfter bytes of the answer (with cutEvery, every
// connection; with stall, the cut connection stays open without sending),
// and then, for outageSeconds if given, refuses connections: see
// cutting-relay.
struct RelayCuts {
    bool every = false;
    bool stall = false;
    int outageSeconds = 0;
};

class CuttingRelay {
public:
    CuttingRelay(const std::string& server, std::size_t cutAfter, const std::string& portFile,
                 const RelayCuts& cuts = RelayCuts());

    bool started() const { return m_helper.port() != 0; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_helper.port()); }

private:
    PortHelper m_helper;
};
