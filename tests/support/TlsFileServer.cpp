#include "TlsFileServer.h"

#include "Minisign.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

const std::string SUPPORT_DIRECTORY = OI_TEST_SUPPORT_DIRECTORY;
const int START_ATTEMPTS = 200;
const std::chrono::milliseconds START_PAUSE(50);

}  // namespace

TestCertificates::TestCertificates(const TempDirectory& temp)
    : m_directory(temp.file("certificates")),
      m_made(::mkdir(m_directory.c_str(), 0700) == 0 &&
             runQuietly({SUPPORT_DIRECTORY + "/make-test-certificates", m_directory}) == 0) {}

TlsFileServer::TlsFileServer(const TempDirectory& temp, const TestCertificates& certificates,
                             const std::string& certificateName)
    : m_root(temp.file("tls-" + certificateName)), m_log(m_root + ".log") {
    const std::string portFile = m_root + ".port";
    if (::mkdir(m_root.c_str(), 0700) != 0) {
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        const std::string server = SUPPORT_DIRECTORY + "/tls-file-server";
        ::execl(server.c_str(), server.c_str(), m_root.c_str(),
                certificates.certificate(certificateName).c_str(),
                certificates.key(certificateName).c_str(), portFile.c_str(), m_log.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int attempt = 0; m_pid > 0 && attempt < START_ATTEMPTS; ++attempt) {
        const std::string port = pathExists(portFile) ? readFile(portFile) : std::string();
        if (!port.empty()) {
            m_port = static_cast<unsigned short>(std::atoi(port.c_str()));
            break;
        }
        std::this_thread::sleep_for(START_PAUSE);
    }
}

TlsFileServer::~TlsFileServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void TlsFileServer::serve(const std::string& path, const std::string& content) const {
    writeFile(m_root + path, content);
}

std::vector<std::string> TlsFileServer::requestLines() const {
    std::vector<std::string> lines;
    if (!pathExists(m_log)) {
        return lines;
    }
    std::istringstream log(readFile(m_log));
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}
