/*
 * Runs helper programs from the support directory for tests that need TLS: one makes certificates,
 * others relay to a server or serve a folder's files. PortHelper starts a long-running helper,
 * learns its port from a file the helper writes, and stops it on destruction. TlsRelay and
 * TlsFileServer supply the command line and the port file's path, with certificates from
 * TestCertificates, which must be made first.
 */
#include "TlsFileServer.h"

#include "ChildProcess.h"
#include "Minisign.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const std::string SUPPORT_DIRECTORY = OI_TEST_SUPPORT_DIRECTORY;
// With START_PAUSE this bounds the wait for a port at about ten seconds: 200 times 50 ms.
const int START_ATTEMPTS = 200;
const std::chrono::milliseconds START_PAUSE(50);

}  // namespace

// mkdir fails on an existing directory, so a second set in the same TempDirectory is not made and
// the script does not run.
TestCertificates::TestCertificates(const TempDirectory& temp)
    : m_directory(temp.file("certificates")),
      m_made(::mkdir(m_directory.c_str(), 0700) == 0 &&
             runQuietly({SUPPORT_DIRECTORY + "/make-test-certificates", m_directory}) == 0) {}

TestCertificates::TestCertificates(const TempDirectory& temp, int daysAround)
    : m_directory(temp.file("certificates")),
      m_made(::mkdir(m_directory.c_str(), 0700) == 0 &&
             runQuietly({SUPPORT_DIRECTORY + "/make-test-certificates", m_directory,
                         std::to_string(daysAround)}) == 0) {}

PortHelper::PortHelper(const std::vector<std::string>& argv, const std::string& portFile) {
    ChildProcess helper;
    helper.command = argv;
    m_pid = startChild(helper);
    for (int attempt = 0; m_pid > 0 && attempt < START_ATTEMPTS; ++attempt) {
        // The file can exist before its content does, so an empty one counts as not ready yet.
        const std::string port = pathExists(portFile) ? readFile(portFile) : std::string();
        if (!port.empty()) {
            m_port = static_cast<unsigned short>(std::atoi(port.c_str()));
            break;
        }
        std::this_thread::sleep_for(START_PAUSE);
    }
}

PortHelper::~PortHelper() {
    // The wait after the signal reaps the helper, so none outlives its object or stays a zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

TlsRelay::TlsRelay(const TestCertificates& certificates, const std::string& certificateName,
                   unsigned short serverPort, const std::string& portFile)
    : m_helper({SUPPORT_DIRECTORY + "/tls-relay", certificates.certificate(certificateName),
                certificates.key(certificateName), std::to_string(serverPort), portFile},
               portFile) {}

TlsFileServer::TlsFileServer(const TempDirectory& temp, const TestCertificates& certificates,
                             const std::string& certificateName)
    : m_root(temp.file("tls-" + certificateName)), m_log(m_root + ".log") {
    // The port file and the log lie beside the served folder, not in it. If the folder cannot be
    // made, no helper is started.
    if (::mkdir(m_root.c_str(), 0700) == 0) {
        m_helper = std::make_unique<PortHelper>(
            std::vector<std::string>{SUPPORT_DIRECTORY + "/tls-file-server", m_root,
                                     certificates.certificate(certificateName),
                                     certificates.key(certificateName), m_root + ".port", m_log},
            m_root + ".port");
    }
}

void TlsFileServer::serve(const std::string& path, const std::string& content) const {
    // Joined without a separator, so path needs its leading slash, as in "/a.txt".
    writeFile(m_root + path, content);
}

std::vector<std::string> TlsFileServer::requestLines() const { return readLines(m_log); }
