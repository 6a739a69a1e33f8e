/*
 * Starts real web servers and proxies on loopback ports, so that the installer can be tried
 * against their actual behaviour. ServerProcess::start owns the common part: it picks a port, asks
 * prepare for a command, launches it and polls until the port accepts. The web server and proxy
 * classes supply prepare, which writes the configuration for that port. Their constructors set up
 * folders, certificates or passwords first and call start last. Each process leads its own group,
 * which stop kills as a whole. Tests then read the servers' logs to see which requests arrived.
 */
#include "RealServers.h"

#include "ChildProcess.h"
#include "ContentCoding.h"
#include "InstallerRun.h"
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

const char* const PROXY_USER = "corvane";
const char* const PROXY_PASSWORD = "s3cret";

namespace {

const int START_TRIES = 3;
// This limits each start attempt, so three attempts can take 90 seconds; requests() uses the same
// limit to wait for log lines.
const auto START_DEADLINE = std::chrono::seconds(30);
const auto START_POLL = std::chrono::milliseconds(50);

bool isRoot() { return ::geteuid() == 0; }

// A completed connection is the sign that the server is ready; nothing is sent over it.
bool accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

// A folder that the server's own user (nobody or proxy, for root) may read
// and write: a test's folder, nothing else in it.
std::string openFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0777);
    ::chmod(path.c_str(), 0777);
    // The umask cuts the mode given to mkdir, which is why chmod sets it again in full. A folder
    // that already exists is simply opened up.
    return path;
}

// The value of a JSON string field after key in text, from at on; empty when
// there is none before the line ends.
std::string jsonField(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return std::string();
    }
    std::size_t start = at + key.size();
    std::size_t end = start;
    // The key includes everything up to the value, so numbers and strings are read alike: with the
    // key "status": the text "status":206,"size":5 gives 206.
    while (end < line.size() && line[end] != '"' && line[end] != ',' && line[end] != '}' &&
           line[end] != ']') {
        ++end;
    }
    return line.substr(start, end - start);
}

}  // namespace

// The derived destructors have already called stop, so this call finds m_pid at -1 and does
// nothing.
ServerProcess::~ServerProcess() { stop(); }

// Returns true once the port accepts, false after the last attempt. Call it at the end of a
// derived constructor's body: prepare reads members of the derived class, which must be set by
// then.
bool ServerProcess::start(const std::string& outputPath,
                          const std::vector<std::string>& environment) {
    m_output = outputPath;
    for (int attempt = 0; attempt < START_TRIES; ++attempt) {
        // Another process can take the port before the server binds it. For that reason each
        // attempt picks a port again and has prepare write a new configuration for it.
        m_port = refusedPort();  // free now: nothing listens there
        const std::vector<std::string> command = prepare(m_port);
        ChildProcess server;
        server.command = command;
        for (const std::string& line : environment) {
            // Splits at the first equals sign, so a value may contain more of them: "A=b=c" sets A
            // to "b=c".
            server.environment[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        server.outputPath = server.errorPath = outputPath;
        // Attempts share one output file; appending keeps the messages of a failed one.
        server.appendOutput = true;
        // stop() signals the group by the negative pid, which works only if the child leads a
        // group of its own.
        server.ownProcessGroup = true;
        m_pid = startChild(server);
        const auto deadline = std::chrono::steady_clock::now() + START_DEADLINE;
        while (std::chrono::steady_clock::now() < deadline) {
            if (accepts(m_port)) {
                return true;
            }
            // With WNOHANG the call returns 0 while the server still runs, so the loop goes on;
            // the pid comes back only once it has ended, which saves waiting for the deadline.
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                break;  // it ended: the port was taken, or the configuration refused
            }
            std::this_thread::sleep_for(START_POLL);
        }
        // Reached when the server ended or never accepted in time; a hanging one must go before
        // the next attempt replaces m_pid.
        stop();
    }
    return false;
}

void ServerProcess::stop() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);  // the server and whatever it started
        ::waitpid(m_pid, nullptr, 0);
        // Marks the process as gone, so that stop can be called again without signalling a pid
        // that the system may have given to another process.
        m_pid = -1;
    }
}

// name() reads m_kind, so m_kind has to be initialised before m_directory. The "-tls" suffix lets
// a plain and a TLS server of the same kind share one temporary directory.
RealWebServer::RealWebServer(WebServerKind kind, const TempDirectory& temp,
                             const TestCertificates* certificates, ServerSetup setup)
    : m_kind(kind),
      m_tls(certificates != nullptr),
      m_directory(temp.file(std::string(name()) + (certificates != nullptr ? "-tls" : ""))),
      m_setup(setup) {
    ::chmod(temp.path().c_str(), 0755);  // the server's own user passes through
    // The configurations name these folders for content, logs and pid files, so they must exist
    // before the server starts.
    openFolder(m_directory);
    openFolder(m_directory + "/files");
    openFolder(m_directory + "/logs");
    if (m_tls) {
        m_certificate = certificates->certificate("server");
        m_key = m_directory + "/server.key";
        // The server gets a copy of the key, so the mode is changed on the copy and the original
        // file keeps its own.
        writeFile(m_key, readFile(certificates->key("server")));
        ::chmod(m_key.c_str(), 0644);  // a test key, read after the server drops root
    }
    std::vector<std::string> environment;
    if (m_kind == WebServerKind::Apache) {
        // mod_ssl's ssl.conf names its session cache by these.
        environment = {"APACHE_RUN_DIR=" + m_directory, "APACHE_LOG_DIR=" + m_directory + "/logs"};
    } else if (m_kind == WebServerKind::Caddy) {
        // Caddy keeps its data and settings below these folders; this holds them inside the test's
        // folder and out of the user's home.
        environment = {"HOME=" + m_directory, "XDG_DATA_HOME=" + m_directory + "/data",
                       "XDG_CONFIG_HOME=" + m_directory + "/config"};
    }
    // Must stay last: start calls prepare, which puts m_certificate, m_key and m_setup into the
    // configuration.
    start(m_directory + "/output.log", environment);
}

RealWebServer::~RealWebServer() { stop(); }

// Also names the server's folder within the temporary directory, so each kind needs a different
// name.
const char* RealWebServer::name() const {
    switch (m_kind) {
        case WebServerKind::Apache:
            return "apache2";
        case WebServerKind::Lighttpd:
            return "lighttpd";
        case WebServerKind::Caddy:
            return "caddy";
        case WebServerKind::Nginx:
            return "nginx";
    }
    return "";
}

namespace {

// A published file: readable by the server's user, changed an hour ago.
void publish(const std::string& file, const std::string& content) {
    writeFile(file, content);
    ::chmod(file.c_str(), 0644);
    // HTTP treats a Last-Modified date as a strong validator, fit for If-Range, only when it is
    // clearly older than the response's Date. A file written just now might not qualify.
    const std::time_t published = std::time(nullptr) - 3600;
    const struct utimbuf times = {published, published};
    ::utime(file.c_str(), &times);
}

// The CGI program that sends the package as its body, without a length.
const char* const PACKAGE_CGI = "package.cgi";

}  // namespace

void RealWebServer::serve(const std::string& path, const std::string& content) const {
    const std::string file = servedFile(path);
    publish(file, content);
    // nginx's gzip_static looks for the file's name with ".gz" added; set to "always", it sends
    // that copy whether or not the client accepts gzip.
    if (m_setup == ServerSetup::GzipStaticAlways) publish(file + ".gz", coded(content));
    // Only the package gets a CGI program. The script prints the header and a blank line, then
    // cats the published file, so both addresses deliver the same bytes.
    if (m_setup == ServerSetup::CgiWithoutLength && path == "/online.dmg") {
        const std::string program = servedFile(std::string("/") + PACKAGE_CGI);
        publish(program,
                "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n"
                "exec cat " +
                    file + "\n");
        ::chmod(program.c_str(), 0755);
    }
}

std::string RealWebServer::packageAddress() const {
    // The "/cgi/" address does not exist as a file; the Apache configuration maps it to the script
    // that serve() writes. Call serve with "/online.dmg" first.
    return address(m_setup == ServerSetup::CgiWithoutLength ? "/cgi/online.dmg" : "/online.dmg");
}

// Waits until the log has at least count lines, because a server may write its line only after the
// client has the whole response. After the deadline it returns what is there, so the result can be
// shorter than count, and it can also be longer.
std::vector<std::string> RealWebServer::requests(std::size_t count) const {
    const std::string log = m_directory + "/logs/access.log";
    const auto deadline = std::chrono::steady_clock::now() + START_DEADLINE;
    std::vector<std::string> lines = readLines(log);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(START_POLL);
        lines = readLines(log);
    }
    if (m_kind != WebServerKind::Caddy) {
        return lines;  // written as "STATUS RANGE" already
    }
    std::vector<std::string> requests;
    for (const std::string& line : lines) {
        // Caddy logs JSON, where a header is a list; the key therefore reaches past the bracket
        // and the opening quote. A request for bytes=100- answered with 206 becomes "206
        // bytes=100-", and one without a range "200 -", the form the other servers log themselves.
        const std::string range = jsonField(line, "\"Range\":[\"");
        requests.push_back(jsonField(line, "\"status\":") + " " + (range.empty() ? "-" : range));
    }
    return requests;
}

// Runs once per start attempt and overwrites the configuration with the new port. Each command, or
// nginx's "daemon off", keeps the server in the foreground: a server that detached would look to
// start() as if it had ended.
std::vector<std::string> RealWebServer::prepare(unsigned short port) {
    const std::string configurationFile = m_directory + "/server.conf";
    writeFile(configurationFile, configuration(port));
    switch (m_kind) {
        case WebServerKind::Apache:
            return {"/usr/sbin/apache2", "-f", configurationFile, "-DFOREGROUND"};
        case WebServerKind::Lighttpd:
            return {"/usr/sbin/lighttpd", "-D", "-f", configurationFile};
        case WebServerKind::Caddy:
            return {"/usr/bin/caddy",  "run",       "--config",
                    configurationFile, "--adapter", "caddyfile"};
        case WebServerKind::Nginx:
            return {"/usr/sbin/nginx",
                    "-c",
                    configurationFile,
                    "-p",
                    m_directory,
                    "-e",
                    m_directory + "/logs/error.log"};
    }
    return {};
}

// Builds the whole configuration text for one port; all files the server writes are directed into
// the test's folder. The "User" and "username" lines are added only for root, since an ordinary
// user cannot switch to another account.
std::string RealWebServer::configuration(unsigned short port) const {
    const std::string& d = m_directory;
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    switch (m_kind) {
        case WebServerKind::Apache:
            // "%>s" is the final status and a missing Range header is logged as "-", which gives
            // lines such as "206 bytes=0-9". The ScriptAliasMatch for the package stands before
            // the wider Alias for "/cgi/", so the package address runs the script.
            return "ServerRoot " + d + "\nServerName 127.0.0.1\nPidFile " + d +
                   "/apache2.pid\nMutex file:" + d + "\nErrorLog " + d + "/logs/error.log\n" +
                   (isRoot() ? "User nobody\nGroup nogroup\n" : "") +
                   "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
                   "LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so\n"
                   "LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so\n"
                   "Include /etc/apache2/mods-available/mime.conf\n" +
                   (m_tls ? "LoadModule socache_shmcb_module "
                            "/usr/lib/apache2/modules/mod_socache_shmcb.so\n"
                            "LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so\n"
                            "Include /etc/apache2/mods-available/ssl.conf\n"
                          : "") +
                   "Listen " + listen + "\nDocumentRoot " + d +
                   "/files\nLogFormat \"%>s %{Range}i\" ranges\nCustomLog " + d +
                   "/logs/access.log ranges\n" +
                   (m_tls ? "<VirtualHost " + listen +
                                ">\n    SSLEngine on\n    SSLCertificateFile " + m_certificate +
                                "\n    SSLCertificateKeyFile " + m_key + "\n</VirtualHost>\n"
                          : "") +
                   (m_setup == ServerSetup::CgiWithoutLength
                        ? "LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so\n"
                          "LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so\n"
                          "ScriptSock " +
                              d + "/logs/cgid.sock\nScriptAliasMatch \"^/cgi/online\\.dmg$\" \"" +
                              d + "/files/" + PACKAGE_CGI + "\"\nAlias \"/cgi/\" \"" + d +
                              "/files/\"\n"
                        : "");
        case WebServerKind::Lighttpd:
            // For WithoutValidator, ":=" replaces the MIME table that include_shell has just
            // filled, so those lines must come after it; the etag settings turn off the other
            // source of a validator.
            return "server.document-root = \"" + d + "/files\"\nserver.bind = \"127.0.0.1\"\n" +
                   "server.port = " + std::to_string(port) + "\nserver.pid-file = \"" + d +
                   "/logs/lighttpd.pid\"\nserver.errorlog = \"" + d + "/logs/error.log\"\n" +
                   (isRoot() ? "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n"
                             : "") +
                   "server.modules = (\"mod_accesslog\"" + (m_tls ? ", \"mod_openssl\"" : "") +
                   ")\naccesslog.filename = \"" + d +
                   "/logs/access.log\"\naccesslog.format = \"%>s %{Range}i\"\n"
                   "include_shell \"/usr/share/lighttpd/create-mime.conf.pl\"\n" +
                   (m_tls ? "ssl.engine = \"enable\"\nssl.pemfile = \"" + m_certificate +
                                "\"\nssl.privkey = \"" + m_key + "\"\n"
                          : "") +
                   (m_setup == ServerSetup::WithoutValidator
                        ? "mimetype.assign := ()\netag.use-inode = \"disable\"\n"
                          "etag.use-mtime = \"disable\"\netag.use-size = \"disable\"\n"
                          "static-file.etags = \"disable\"\n"
                        : "");
        case WebServerKind::Caddy:
            // "admin off" avoids the fixed port of Caddy's admin interface, and without redirects
            // it opens no HTTP port beside the TLS one, so several instances can run together.
            // Requests go to the log file, Caddy's own warnings to stderr and so to output.log.
            return "{\n    admin off\n    auto_https disable_redirects\n    skip_install_trust\n"
                   "    log {\n        output stderr\n        level WARN\n    }\n}\n" +
                   // Any host, as a relay in front names its own: the log too.
                   scheme() + "://:" + std::to_string(port) + " {\n    bind 127.0.0.1\n" +
                   (m_tls ? "    tls " + m_certificate + " " + m_key + "\n" : "") + "    root * " +
                   d + "/files\n    file_server\n    log {\n        output file " + d +
                   "/logs/access.log\n    }\n}\n";
        case WebServerKind::Nginx:
            // With "master_process off" one process does everything. The temporary paths lie below
            // logs, which exists and is writable by whoever runs the server.
            return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
                   "/logs/nginx.pid;\nerror_log " + d +
                   "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                   "    include /etc/nginx/mime.types;\n"
                   "    log_format ranges '$status $http_range';\n"
                   "    access_log " +
                   d + "/logs/access.log ranges;\n    client_body_temp_path " + d +
                   "/logs/body;\n    proxy_temp_path " + d +
                   "/logs/proxy;\n    fastcgi_temp_path " + d +
                   "/logs/fastcgi;\n    uwsgi_temp_path " + d +
                   "/logs/uwsgi;\n    scgi_temp_path " + d + "/logs/scgi;\n    server {\n" +
                   "        listen " + listen + (m_tls ? " ssl" : "") + ";\n" +
                   (m_tls ? "        ssl_certificate " + m_certificate +
                                ";\n        ssl_certificate_key " + m_key + ";\n"
                          : "") +
                   "        root " + d + "/files;\n" +
                   (m_setup == ServerSetup::GzipStaticAlways ? "        gzip_static always;\n"
                                                             : "") +
                   "    }\n}\n";
    }
    return std::string();
}

// As in RealWebServer, m_kind must be initialised before m_directory, whose name depends on it.
RealProxy::RealProxy(ProxyKind kind, const TempDirectory& temp)
    : m_kind(kind), m_directory(temp.file(name())) {
    ::chmod(temp.path().c_str(), 0755);
    openFolder(m_directory);
    if (m_kind == ProxyKind::SquidWithPassword) {
        const std::string passwords = m_directory + "/passwords";
        // Each line of this file is a user name, a colon and a hash that Squid's basic_ncsa_auth
        // helper can check. It has to exist before start, because the configuration points the
        // helper to it.
        writeFile(passwords, std::string(PROXY_USER) + ":" +
                                 runCommand(std::string("openssl passwd -apr1 ") + PROXY_PASSWORD) +
                                 "\n");
        ::chmod(passwords.c_str(), 0644);
    }
    start(m_directory + "/output.log");
}

RealProxy::~RealProxy() { stop(); }

const char* RealProxy::name() const {
    switch (m_kind) {
        case ProxyKind::Squid:
            return "squid";
        case ProxyKind::SquidWithPassword:
            return "squid-with-password";
        case ProxyKind::Tinyproxy:
            return "tinyproxy";
    }
    return "";
}

// The value a client is given as its proxy; the credentials stand before the "@" only when the
// proxy demands them.
std::string RealProxy::setting() const {
    return m_kind == ProxyKind::SquidWithPassword
               ? std::string(PROXY_USER) + ":" + PROXY_PASSWORD + "@" + hostAndPort()
               : hostAndPort();
}

std::string RealProxy::log() const {
    // Tinyproxy's configuration names no log file, so its messages arrive in the output that start
    // redirects; Squid writes an access log of its own.
    return readFile(m_directory + (m_kind == ProxyKind::Tinyproxy ? "/output.log" : "/access.log"));
}

std::vector<std::string> RealProxy::prepare(unsigned short port) {
    const std::string& d = m_directory;
    const std::string configurationFile = d + "/proxy.conf";
    if (m_kind == ProxyKind::Tinyproxy) {
        writeFile(configurationFile, "Port " + std::to_string(port) +
                                         "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\n"
                                         "Allow 127.0.0.1\nLogLevel Connect\n");
        // "-d" keeps Tinyproxy in the foreground, so the pid from startChild remains the proxy's.
        return {"/usr/bin/tinyproxy", "-d", "-c", configurationFile};
    }
    // Debian's squid.conf, but for the CONNECT ports: a TLS server here has
    // a free port, not 443.
    const std::string authentication =
        m_kind == ProxyKind::SquidWithPassword
            ? "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + d +
                  "/passwords\nacl users proxy_auth REQUIRED\nhttp_access deny !users\n"
            : "";
    // Squid applies the first http_access rule that matches, so the order matters: the password
    // check has to precede "allow localhost", or local clients would get through without one. The
    // range 1025-65535 admits the free ports the test servers use, for plain requests and for
    // CONNECT.
    writeFile(configurationFile,
              "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " + d +
                  "/squid.pid\naccess_log stdio:" + d + "/access.log squid\ncache_log " + d +
                  "/cache.log\ncache_store_log none\ncoredump_dir " + d +
                  "\nacl SSL_ports port 443 1025-65535\nacl Safe_ports port 80 443 1025-65535\n"
                  "acl CONNECT method CONNECT\nhttp_access deny !Safe_ports\n"
                  "http_access deny CONNECT !SSL_ports\n" +
                  authentication +
                  "http_access allow localhost\nhttp_access deny all\n"
                  "shutdown_lifetime 0 seconds\n");
    // "-N" stops Squid from going into the background, so start() can watch the process it
    // launched and stop() can end it.
    return {"/usr/sbin/squid", "-N", "-f", configurationFile};
}
