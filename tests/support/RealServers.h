#pragma once

#include "TempDirectory.h"
#include "TlsFileServer.h"

#include <string>
#include <vector>

// The web servers and proxies that vendors and their users run, as Debian
// packages them, each started as this user (or, for root, with the
// unprivileged user that the server would take) on a free loopback port with
// a configuration of its own in a folder of the test's, for the life of the
// object, and stopped with everything it started.

// A server process on a free loopback port, started again on another port
// when the one chosen was taken meanwhile.
class ServerProcess {
public:
    ServerProcess() = default;
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return m_pid > 0; }
    unsigned short port() const { return m_port; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    // What the server said on its standard streams.
    std::string output() const { return readFile(m_output); }

protected:
    // Writes the configuration for a port and gives the command to run;
    // called again with another port after a failed start.
    virtual std::vector<std::string> prepare(unsigned short port) = 0;
    // Starts the server, in its own process group, with environment lines
    // ("NAME=value") added, its output in outputPath; false when it never
    // came to accept connections.
    bool start(const std::string& outputPath,
               const std::vector<std::string>& environment = std::vector<std::string>());
    void stop();

private:
    unsigned short m_port = 0;
    int m_pid = -1;
    std::string m_output;
};

enum class WebServerKind { Apache, Lighttpd, Caddy, Nginx };

// How the server is set up beyond Debian's defaults, as vendors' servers are
// found: sending a precompressed copy of each file (FILE.gz beside it)
// whatever the request asks (nginx's gzip_static always); sending the
// package from a CGI program, which names no length (Apache: /cgi/online.dmg);
// naming no validator, neither ETag nor Last-Modified (lighttpd without
// its ETags and MIME mapping).
enum class ServerSetup { Defaults, GzipStaticAlways, CgiWithoutLength, WithoutValidator };

// A web server serving the files of a folder as static files, over plain
// HTTP or, with certificates, over TLS with the test authority's
// "server" certificate (for 127.0.0.1). Configured as an administrator
// would: Debian's defaults, its TLS settings (Apache: mod_ssl's ssl.conf and
// the default-ssl site's directives) included where it has them.
class RealWebServer : public ServerProcess {
public:
    // A setup other than the defaults is nginx's (GzipStaticAlways),
    // Apache's (CgiWithoutLength) or lighttpd's (WithoutValidator).
    RealWebServer(WebServerKind kind, const TempDirectory& temp,
                  const TestCertificates* certificates = nullptr,
                  ServerSetup setup = ServerSetup::Defaults);
    ~RealWebServer() override;

    const char* name() const;
    std::string scheme() const { return m_tls ? "https" : "http"; }
    std::string address(const std::string& path) const {
        return scheme() + "://" + hostAndPort() + path;
    }
    // Serves content at path ("/online.dmg"), readable by the server's user,
    // changed an hour ago as a published file is (Apache weakens the ETag
    // of a file changed within the second); with GzipStaticAlways its
    // precompressed copy beside it too.
    void serve(const std::string& path, const std::string& content) const;
    // Where the package served as "/online.dmg" is asked for ("/cgi/online.dmg"
    // from a CGI program), and its signature beside it.
    std::string packageAddress() const;
    // The file that the server serves at a path.
    std::string servedFile(const std::string& path) const { return m_directory + "/files" + path; }
    // "STATUS RANGE" of each request, in order, once at least count are
    // logged (servers write their logs late) or a generous deadline passed;
    // the range "-" when none was asked for.
    std::vector<std::string> requests(std::size_t count) const;

protected:
    std::vector<std::string> prepare(unsigned short port) override;

private:
    std::string configuration(unsigned short port) const;

    WebServerKind m_kind;
    bool m_tls;
    std::string m_directory;
    std::string m_certificate;
    std::string m_key;
    ServerSetup m_setup;
};

enum class ProxyKind { Squid, SquidWithPassword, Tinyproxy };

// A forward proxy for plain HTTP and CONNECT (to any port, so that a TLS
// server on a free port can be reached), allowing loopback clients; squid
// with basic authentication for PROXY_USER and PROXY_PASSWORD where asked.
class RealProxy : public ServerProcess {
public:
    RealProxy(ProxyKind kind, const TempDirectory& temp);
    ~RealProxy() override;

    const char* name() const;
    // The proxy as HTTP_PROXY names it, with the credentials it wants.
    std::string setting() const;
    // The proxy's log of what it carried.
    std::string log() const;

protected:
    std::vector<std::string> prepare(unsigned short port) override;

private:
    ProxyKind m_kind;
    std::string m_directory;
};

extern const char* const PROXY_USER;
extern const char* const PROXY_PASSWORD;
