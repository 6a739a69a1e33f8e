// The download through HTTP_PROXY: the setting read, the proxy's name looked
// up once and bounded, the request as a proxy takes it.
#include "DownloadWorkerSupport.h"

namespace {

TEST(ProxySetting, NamesAHostAndPortOrNothing) {
    const struct {
        const char* value;
        const char* proxy;
        const char* user;
        const char* password;
    } cases[] = {
        {"proxy.example.com:3128", "proxy.example.com:3128", "", ""},
        {"http://proxy.example.com:3128", "proxy.example.com:3128", "", ""},
        {"http://proxy.example.com:3128/", "proxy.example.com:3128", "", ""},
        {"127.0.0.1:08080", "127.0.0.1:8080", "", ""},
        {"http://user:secret@proxy.example.com:3128", "proxy.example.com:3128", "user", "secret"},
        {"user:secret@proxy.example.com:3128", "proxy.example.com:3128", "user", "secret"},
        {"http://us%40er:p%3Ass@proxy.example.com:3128/", "proxy.example.com:3128", "us@er",
         "p:ss"},
        {"http://user@proxy.example.com:3128", "proxy.example.com:3128", "user", ""},
        {"http://user:p%40ss@proxy.example.com:3128", "proxy.example.com:3128", "user", "p@ss"},
        {"HTTP://proxy.example.com:3128", "proxy.example.com:3128", "", ""},
        {" http://proxy.example.com:3128/ \n", "proxy.example.com:3128", "", ""},
        {"\tproxy.example.com:3128 ", "proxy.example.com:3128", "", ""},
        // As the library reads it: an "@" in the password must be encoded, and
        // what does not decode is taken as it stands.
        {"http://user:p@ss@proxy.example.com:3128", "", "", ""},
        {"http://user:bad%zz@proxy.example.com:3128", "proxy.example.com:3128", "user", "bad%zz"},
        {"", "", "", ""},
        {"proxy.example.com", "", "", ""},
        {":3128", "", "", ""},
        {"proxy.example.com:", "", "", ""},
        {"proxy.example.com:0", "", "", ""},
        {"proxy.example.com:65536", "", "", ""},
        {"proxy.example.com:31x8", "", "", ""},
        {"http://:secret@proxy.example.com:3128", "", "", ""},
        {"http://user:nul%00@proxy.example.com:3128", "", "", ""},
        {"proxy.example.com/x:3128", "", "", ""},
        {"https://proxy.example.com:3128", "", "", ""},
        {"http://proxy.example.com:3128/path", "", "", ""},
        {"http://proxy.example.com:3128/?x=1", "", "", ""},
        {"http://[::1]:3128", "", "", ""},
        // A host that the library reads otherwise once it is named again: "%38"
        // decodes to "8", which is then the address 0.0.0.8.
        {"%38:3", "", "", ""},
        {"http://proxy%2Eexample.com:3128", "proxy.example.com:3128", "", ""},
        {"8:3128", "0.0.0.8:3128", "", ""},
    };
    for (const auto& c : cases) {
        const ProxySetting proxy = proxyFromSetting(c.value);
        EXPECT_EQ(c.proxy, proxy.empty() ? "" : proxy.hostAndPort()) << '"' << c.value << '"';
        EXPECT_EQ(c.user, proxy.user) << '"' << c.value << '"';
        EXPECT_EQ(c.password, proxy.password) << '"' << c.value << '"';
    }
}

// HTTP_PROXY is read at start, so each setting gets a process; environment
// holds further settings ("NAME='value' ...").
std::string fetchInChild(const std::string& proxy, const std::string& url, const std::string& path,
                         const std::string& environment = std::string()) {
    return runCommand(environment + " HTTP_PROXY='" + proxy + "' " + OI_FETCH_PACKAGE + " '" + url +
                      "' '" + path + "' 0 2>/dev/null");
}

TEST(DownloadProxy, CarriesTheFullAddressToTheProxy) {
    ScriptedHttpServer proxy;
    proxy.setScript({ScriptedResponse::ok("via proxy")});
    TempDirectory temp("oi-proxy");
    const struct {
        const char* address;
        const char* host;
    } cases[] = {{"http://corvane.invalid/p/online.dmg?x=1", "corvane.invalid"},
                 {"http://corvane.invalid:8080/online.dmg", "corvane.invalid:8080"},
                 {"http://corvane.invalid:80/online.dmg", "corvane.invalid"}};
    for (const auto& c : cases) {
        const std::string file = temp.file("online.dmg");
        std::remove(file.c_str());
        EXPECT_EQ("SIZE:9\nEND:whole\n", fetchInChild(proxy.hostAndPort(), c.address, file));
        EXPECT_EQ("via proxy", readFile(file));
    }
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(3u, requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(std::string("GET ") + cases[i].address + " HTTP/1.0\r\n" +
                      "Host: " + cases[i].host + "\r\n" + "User-Agent: wxWidgets 2.x\r\n\r\n",
                  requests[i]);
    }
}

// The request line's target: "GET <target> HTTP/1.0".
std::string requestTarget(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

TEST(DownloadProxy, NamesTheAddressAsADirectRequestDoes) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    ScriptedHttpServer proxy;
    proxy.setScript({ScriptedResponse::ok("via proxy")});
    TempDirectory temp("oi-proxy");
    const std::string origin = "http://" + server.hostAndPort();
    for (const std::string& path :
         {std::string("/online.dmg#frag"), std::string("/files/\xc3\xbc.dmg?x=\xc3\xbc#frag"),
          std::string("/a/./b/../online.dmg?v=2&o=mac")}) {
        const std::string file = temp.file("online.dmg");
        std::remove(file.c_str());
        fetchInChild("", origin + path, file);
        std::remove(file.c_str());
        fetchInChild(proxy.hostAndPort(), origin + path, file);
        ASSERT_FALSE(server.requests().empty()) << path;
        ASSERT_FALSE(proxy.requests().empty()) << path;
        const std::string direct = requestTarget(server.requests().back());
        EXPECT_EQ(std::string::npos, direct.find("frag")) << path;
        EXPECT_EQ(origin + direct, requestTarget(proxy.requests().back())) << path;
    }
    EXPECT_EQ("/files/%c3%bc.dmg?x=\xc3\xbc", requestTarget(server.requests()[1]));
}

TEST(DownloadProxy, ValueWithoutAColonGoesDirect) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    TempDirectory temp("oi-proxy");
    const std::string output = fetchInChild(
        "127.0.0.1", "http://" + server.hostAndPort() + "/online.dmg", temp.file("online.dmg"));
    EXPECT_EQ("SIZE:6\nEND:whole\n", output);
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ(0u, server.requests()[0].find("GET /online.dmg HTTP/1.0\r\n"));
}

TEST(DownloadProxy, OtherProxySettingsChangeNothing) {
    ScriptedHttpServer proxy;
    proxy.setScript({ScriptedResponse::ok("via proxy")});
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    TempDirectory temp("oi-proxy");
    const std::string address = "http://" + server.hostAndPort() + "/online.dmg";
    const std::string other = "http://127.0.0.1:" + std::to_string(refusedPort());
    const struct {
        const char* name;
        std::string proxySetting;
        std::string environment;
        const char* expected;
    } cases[] = {
        {"with scheme", "http://" + proxy.hostAndPort(), "", "via proxy"},
        {"exceptions", proxy.hostAndPort(), "NO_PROXY='*' no_proxy='*'", "via proxy"},
        {"other variables", proxy.hostAndPort(),
         "http_proxy='" + other + "' ALL_PROXY='" + other + "'", "via proxy"},
        {"lower case alone", "", "http_proxy='http://" + proxy.hostAndPort() + "'", "direct"},
        {"unresolvable proxy", "no-such-proxy.invalid:3128", "", "direct"},
    };
    for (const auto& c : cases) {
        const std::string file = temp.file("online.dmg");
        std::remove(file.c_str());
        fetchInChild(c.proxySetting, address, file, c.environment);
        EXPECT_EQ(c.expected, readFile(file)) << c.name;
    }
}

// A value that names no proxy, or one whose name does not resolve, goes
// direct; the user is told on the standard error stream once, never with the
// value (it may hold a password).
TEST(DownloadProxy, SettingNotUsedIsSaidOnceWithoutTheValue) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    TempDirectory temp("oi-proxy");
    const struct {
        const char* setting;
        const char* said;
    } cases[] = {
        {"https://user:s3cret@proxy.example.com:3128",
         "HTTP_PROXY is not used: it names no HTTP proxy as host:port or http://host:port."},
        {"http://user:s3cret@no-such-proxy.invalid:3128",
         "HTTP_PROXY is not used: the proxy's name could not be looked up."},
    };
    for (const auto& c : cases) {
        const std::string file = temp.file("online.dmg");
        std::remove(file.c_str());
        const std::string output = runCommand(
            std::string("HTTP_PROXY='") + c.setting + "' " + OI_FETCH_PACKAGE + " 'http://" +
            server.hostAndPort() + "/online.dmg' '" + file + "' 0 2>&1 >/dev/null");
        EXPECT_EQ(std::string(c.said) + "\n", output.substr(0, output.find('\n') + 1)) << c.setting;
        EXPECT_EQ(std::string::npos, output.find(c.said, output.find('\n'))) << "said once";
        EXPECT_EQ(std::string::npos, output.find("s3cret")) << c.setting;
        EXPECT_EQ("direct", readFile(file)) << c.setting;
    }
}

// A UDP socket bound to port 53 of a loopback address that no other test's
// name server holds (127.0.53.1 to 127.0.53.250: a resolv.conf names no
// port); -1 when none can be had. address gets the address's text.
int boundNameServerSocket(std::string* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (unsigned host = 1; fd >= 0 && host <= 250; ++host) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        at.sin_addr.s_addr = htonl(0x7f003500 + host);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
            *address = "127.0.53." + std::to_string(host);
            return fd;
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// A name server that takes every question and never answers: a lookup
// through it waits for as long as the system lets it (minutes here).
class SilentNameServer {
public:
    SilentNameServer() : m_socket(boundNameServerSocket(&m_address)) {}
    ~SilentNameServer() { ::close(m_socket); }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool bound() const { return m_socket >= 0; }
    // A resolv.conf that sends every lookup here, slowly given up.
    std::string resolverConfiguration() const {
        return "nameserver " + m_address + "\noptions timeout:30 attempts:5\n";
    }

private:
    std::string m_address;
    int m_socket;
};

// The lookup of the proxy's name is bounded by the connect limit: a proxy
// whose name server never answers is no proxy, and the package comes direct.
TEST(DownloadProxy, NameLookupThatNeverEndsGoesDirectWithinTheConnectLimit) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a name server of its own and a private resolv.conf need root";
    }
    SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.bound()) << "no loopback address is free on port 53";
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    TempDirectory temp("oi-proxy");
    const std::string resolver = temp.file("resolv.conf");
    writeFile(resolver, nameServer.resolverConfiguration());
    const std::string file = temp.file("online.dmg");
    const std::string output = runCommand(
        "timeout 120 unshare -m sh -c 'mount --bind \"$0\" /etc/resolv.conf && "
        "exec \"$@\"' '" +
        resolver + "' env OI_TEST_CONNECT_SECONDS=2 HTTP_PROXY=slow-proxy.test:3128 " +
        OI_FETCH_PACKAGE + " 'http://" + server.hostAndPort() + "/online.dmg' '" + file +
        "' 0 2>/dev/null");
    EXPECT_EQ("SIZE:6\nEND:whole\n", output);
    EXPECT_EQ("direct", readFile(file));
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ(0u, server.requests()[0].find("GET /online.dmg HTTP/1.0\r\n"));
}

// A name server of its own (see boundNameServerSocket) that answers every question for an address
// (A) with 127.0.0.1, and every other with no record, and counts the
// questions for each name.
class AnsweringNameServer {
public:
    AnsweringNameServer() : m_socket(boundNameServerSocket(&m_address)) {
        if (m_socket >= 0) {
            m_thread = std::thread([this] { serve(); });
        }
    }
    ~AnsweringNameServer() {
        if (m_thread.joinable()) {
            // A datagram too short to be a question ends the serving thread,
            // before the socket it reads is closed.
            const int waker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            socklen_t length = sizeof address;
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
            ::sendto(waker, "", 1, 0, reinterpret_cast<const sockaddr*>(&address), length);
            ::close(waker);
            m_thread.join();
        }
        ::close(m_socket);
    }
    AnsweringNameServer(const AnsweringNameServer&) = delete;
    AnsweringNameServer& operator=(const AnsweringNameServer&) = delete;

    bool bound() const { return m_socket >= 0; }
    const std::string& address() const { return m_address; }
    int questionsFor(const std::string& name) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_questions[name];
    }

private:
    void serve() {
        for (;;) {
            char query[512];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(m_socket, query, sizeof query, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 17) {
                return;  // no question: the end
            }
            std::string name;
            size_t at = 12;
            while (at < static_cast<size_t>(got) && query[at] != 0) {
                const size_t label = static_cast<unsigned char>(query[at]);
                name += (name.empty() ? "" : ".") + std::string(query + at + 1, label);
                at += label + 1;
            }
            const size_t questionEnd = at + 5;  // the name's end, its type and class
            const bool address = query[at + 2] == 1;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_questions[name];
            }
            std::string answer(query, questionEnd);
            answer[2] = '\x81';
            answer[3] = '\x80';
            answer[7] = address ? 1 : 0;  // answers
            if (address) {
                answer += std::string(
                    "\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
            }
            ::sendto(m_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLength);
        }
    }

    std::string m_address;
    int m_socket;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, int> m_questions;
};

// The proxy's name is looked up once for the whole run, and every request
// goes to that address: three requests (two redirects), one lookup.
TEST(DownloadProxy, NameIsLookedUpOncePerRun) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a name server of its own and a private resolv.conf need root";
    }
    AnsweringNameServer nameServer;
    ASSERT_TRUE(nameServer.bound()) << "no loopback address is free on port 53";
    ScriptedHttpServer proxy;
    proxy.setScript({redirectTo("/2"), redirectTo("/3"), ScriptedResponse::ok("via proxy")});
    TempDirectory temp("oi-proxy");
    const std::string resolver = temp.file("resolv.conf");
    writeFile(resolver, "nameserver " + nameServer.address() + "\noptions timeout:5 attempts:1\n");
    const std::string file = temp.file("online.dmg");
    const std::string output = runCommand(
        "timeout 120 unshare -m sh -c 'mount --bind \"$0\" /etc/resolv.conf && "
        "exec \"$@\"' '" +
        resolver + "' env HTTP_PROXY=counted-proxy.test:" + std::to_string(proxy.port()) + " " +
        OI_FETCH_PACKAGE + " 'http://corvane.invalid/online.dmg' '" + file + "' 0 2>/dev/null");
    EXPECT_EQ("SIZE:9\nEND:whole\n", output);
    EXPECT_EQ(3u, proxy.requests().size());
    const int questions = nameServer.questionsFor("counted-proxy.test");
    EXPECT_GE(questions, 1);
    EXPECT_LE(questions, 2) << "one lookup: an address and an IPv6 address at most";
}

}  // namespace
