#pragma once

#include "TempDirectory.h"

#include <memory>
#include <string>
#include <vector>

// Certificates made for one test: a test authority and certificates that it
// issued (or not), see make-test-certificates.
class TestCertificates {
public:
    explicit TestCertificates(const TempDirectory& temp);
    // Valid from daysAround days ago to as many days ahead: for a client
    // whose clock is set wrong.
    TestCertificates(const TempDirectory& temp, int daysAround);
    bool made() const { return m_made; }
    // The test authority, for the installer's certificate authority setting.
    std::string authority() const { return m_directory + "/ca.pem"; }
    // "server" (127.0.0.1), "otherhost" (other.example) or "untrusted".
    std::string certificate(const std::string& name) const {
        return m_directory + "/" + name + ".pem";
    }
    std::string key(const std::string& name) const { return m_directory + "/" + name + ".key"; }

private:
    std::string m_directory;
    bool m_made;
};

// A helper program that listens on a free loopback port, which it writes to
// a file; started for the life of the object.
class PortHelper {
public:
    // Runs argv, whose port appears in portFile once it listens.
    PortHelper(const std::vector<std::string>& argv, const std::string& portFile);
    ~PortHelper();
    PortHelper(const PortHelper&) = delete;
    PortHelper& operator=(const PortHelper&) = delete;

    unsigned short port() const { return m_port; }

private:
    unsigned short m_port = 0;
    int m_pid = -1;
};

// TLS on a free loopback port in front of a plain HTTP server on loopback (a
// scripted one), for the life of the object: every answer, stall and cut of
// that server reaches the client over TLS (see tls-relay).
class TlsRelay {
public:
    TlsRelay(const TestCertificates& certificates, const std::string& certificateName,
             unsigned short serverPort, const std::string& portFile);

    bool started() const { return m_helper.port() != 0; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_helper.port()); }

private:
    PortHelper m_helper;
};

// Python's HTTP server behind TLS on a free loopback port, serving the files
// of a directory of its own, for the life of the object.
class TlsFileServer {
public:
    TlsFileServer(const TempDirectory& temp, const TestCertificates& certificates,
                  const std::string& certificateName);

    bool started() const { return m_helper && m_helper->port() != 0; }
    std::string hostAndPort() const {
        return "127.0.0.1:" + std::to_string(m_helper ? m_helper->port() : 0);
    }
    // Serves content at path ("/online.dmg").
    void serve(const std::string& path, const std::string& content) const;
    // "GET /online.dmg HTTP/1.0" of each request so far, in order.
    std::vector<std::string> requestLines() const;

private:
    std::string m_root;
    std::string m_log;
    std::unique_ptr<PortHelper> m_helper;
};
