/*
 * Runs nginx as a child process that listens on a Unix socket inside the test's folder. The
 * constructor makes the folders, writes the configuration, starts nginx and polls the socket until
 * a connection succeeds. Files may be added at any time after that, since nginx looks them up per
 * request. The destructor ends the process and waits for it.
 */
#include "NginxFileServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include "ChildProcess.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

const char* const NGINX = "/usr/sbin/nginx";
// With the pause of 50 ms, the constructor waits about 10 seconds at most.
const int START_ATTEMPTS = 200;
const std::chrono::milliseconds START_PAUSE(50);

bool accepts(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the last byte is left out of the copy, so sun_path stays
    // terminated; a longer path would be cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

}  // namespace

NginxFileServer::NginxFileServer(const TempDirectory& temp)
    : m_directory(temp.file("nginx")), m_socket(m_directory + "/nginx.sock") {
    // On failure m_pid stays -1 and m_started false, so the destructor has nothing to stop.
    if (::mkdir(m_directory.c_str(), 0700) != 0 ||
        ::mkdir((m_directory + "/files").c_str(), 0700) != 0) {
        return;
    }
    const std::string& d = m_directory;
    // Without daemon and master process, the child started here is the one that serves, so m_pid
    // is the right process to signal. The temporary paths point into the folder because the
    // built-in ones may not be writable for this user.
    writeFile(d + "/nginx.conf",
              "daemon off;\n"
              "master_process off;\n"
              "worker_processes 1;\n"
              "pid " +
                  d +
                  "/nginx.pid;\n"
                  "error_log " +
                  d +
                  "/error.log;\n"
                  "events { worker_connections 64; }\n"
                  "http {\n"
                  "    log_format ranges '$status \"$http_range\" \"$http_if_range\"';\n"
                  "    access_log " +
                  d +
                  "/access.log ranges;\n"
                  "    default_type application/octet-stream;\n"
                  "    client_body_temp_path " +
                  d +
                  "/body;\n"
                  "    proxy_temp_path " +
                  d +
                  "/proxy;\n"
                  "    fastcgi_temp_path " +
                  d +
                  "/fastcgi;\n"
                  "    uwsgi_temp_path " +
                  d +
                  "/uwsgi;\n"
                  "    scgi_temp_path " +
                  d +
                  "/scgi;\n"
                  "    server {\n"
                  "        listen unix:" +
                  m_socket +
                  ";\n"
                  "        root " +
                  d +
                  "/files;\n"
                  "    }\n"
                  "}\n");
    ChildProcess nginx;
    // "-e" names the error log for the time before the configuration has been read.
    nginx.command = {NGINX, "-c", d + "/nginx.conf", "-p", d, "-e", d + "/error.log"};
    nginx.inputPath = "/dev/null";
    m_pid = startChild(nginx);
    for (int attempt = 0; m_pid > 0 && attempt < START_ATTEMPTS && !m_started; ++attempt) {
        std::this_thread::sleep_for(START_PAUSE);
        m_started = accepts(m_socket);
    }
}

NginxFileServer::~NginxFileServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void NginxFileServer::serve(const std::string& path, const std::string& content) const {
    // The path must start with a slash, as it is appended directly: "/a" becomes "files/a".
    writeFile(m_directory + "/files" + path, content);
}

std::vector<std::string> NginxFileServer::accessLines() const {
    return readLines(m_directory + "/access.log");
}
