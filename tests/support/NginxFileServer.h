#pragma once

#include "TempDirectory.h"

#include <string>
#include <vector>

// Debian's nginx serving the files of a folder of its own as static files, on
// a Unix socket (no port to choose), as this user, for the life of the object.
// Its access log has a line 'STATUS "RANGE" "IF-RANGE"' for each request.
class NginxFileServer {
public:
    explicit NginxFileServer(const TempDirectory& temp);
    ~NginxFileServer();
    NginxFileServer(const NginxFileServer&) = delete;
    NginxFileServer& operator=(const NginxFileServer&) = delete;

    bool started() const { return m_started; }
    const std::string& socketPath() const { return m_socket; }
    // Serves content at path ("/online.dmg").
    void serve(const std::string& path, const std::string& content) const;
    // The access log's lines so far, in order.
    std::vector<std::string> accessLines() const;

private:
    std::string m_directory;
    std::string m_socket;
    int m_pid = -1;
    bool m_started = false;
};
