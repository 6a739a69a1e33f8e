#include "BuildSettings.h"
#include "DevicePresence.h"
#include "HttpFetch.h"
#include "ScriptedHttpServer.h"
#include "TempDirectory.h"
#include "TlsFileServer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>

namespace {

// The device list on a server at 127.0.0.1.
WebAddress listAt(unsigned short port) {
    return serverAddress("http", "127.0.0.1:" + std::to_string(port), MOUSE_LIST_PATH);
}

TEST(MouseListFetch, SendsExactlyTheInstallersRequest) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("VID=1&PID=2")});
    fetchText(listAt(server.port()), buildSettings().http);
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ(
        "GET /onlineinstaller_list HTTP/1.0\r\n"
        "Host: 127.0.0.1:" +
            std::to_string(server.port()) +
            "\r\n"
            "User-Agent: wxWidgets 2.x\r\n"
            "\r\n",
        server.requests()[0]);
}

// One answer and what fetchText must make of it. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores and must not be repeated in the table.
struct FetchCase {
    const char* name;
    ScriptedResponse response;
    std::string expectedBody;  // UTF-8
    // Separates an empty list from no list: an empty body with status 200 gives "" and true, a 404
    // gives "" and false.
    bool answered;
};

// The parameterised cases register as Answers/MouseListFetch, so the plain tests that use the same
// suite name stay a suite of their own.
class MouseListFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(MouseListFetch, ReturnsTheBodyAsReceivedOrNothing) {
    ScriptedHttpServer server;
    server.setScript({GetParam().response});
    const HttpText text = fetchText(listAt(server.port()));
    EXPECT_EQ(GetParam().answered, text.answered);
    EXPECT_EQ(GetParam().expectedBody, text.body);
}

// A redirect to location whose own body is body.
ScriptedResponse redirect(int status, const std::string& location, const std::string& body) {
    ScriptedResponse response = ScriptedResponse::status(status, "Redirect", body);
    // A header can simply be appended, since head holds whole lines without the empty line that
    // ends it.
    response.head += "Location: " + location + "\r\n";
    return response;
}

// An answer whose first line is no status line is text from its first byte.
ScriptedResponse withoutStatusLine(const std::string& text) {
    ScriptedResponse response;
    // Keeps the server from adding the empty line that would otherwise end a head, so the client
    // sees the text alone.
    response.headEnds = false;
    response.body = text;
    return response;
}

// An answer whose status line and headers take exactly this many bytes.
ScriptedResponse headOfSize(std::size_t bytes) {
    ScriptedResponse response = ScriptedResponse::ok("VID=1&PID=2");
    const std::string filler = "X-Filler: \r\n";
    // The filler's fixed part is 12 bytes. With a head of 40 bytes and 100 wanted, 54 are used and
    // 46 letters fill the rest: 40 + 12 + 46 + 2 = 100. The size asked for must not be below what
    // is used, or the unsigned subtraction wraps round to a huge count.
    const std::size_t used = response.head.size() + filler.size() + 2;  // and the empty line
    response.head += "X-Filler: " + std::string(bytes - used, 'a') + "\r\n";
    return response;
}

// A chunked answer (HTTP/1.1) followed by this many trailer lines.
ScriptedResponse chunked(const std::string& text, std::size_t trailers) {
    ScriptedResponse response;
    response.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    char size[16];
    // Chunk sizes are hexadecimal: the 11 bytes of "VID=1&PID=2" are announced as "b".
    std::snprintf(size, sizeof size, "%zx", text.size());
    // The chunk of size 0 ends the text, and trailer lines may follow it. The text must not be
    // empty, as its own chunk would then be that last one and the rest would be left over.
    response.body = std::string(size) + "\r\n" + text + "\r\n0\r\n";
    for (std::size_t i = 0; i < trailers; ++i) {
        // Each line takes at least 55 bytes: 10 for the name, one digit or more, 2 for the colon
        // and space, 40 letters and the line end. The case with HEAD_LIMIT / 40 lines therefore
        // passes the limit by more than a third: a limit of 40000 would give 1000 lines and at
        // least 55000 bytes.
        response.body += "X-Trailer-" + std::to_string(i) + ": " + std::string(40, 'a') + "\r\n";
    }
    // The empty line that closes the trailers; without it the client would still be waiting for
    // more of them.
    response.body += "\r\n";
    return response;
}

// Read from the default limits rather than written out, so the cases at and just beyond a limit
// move along when a default changes.
const std::size_t HEAD_LIMIT = HttpLimits().maxHeadBytes;
const std::size_t TEXT_LIMIT = HttpLimits().maxTextBytes;

// The limits are inclusive: exactly HEAD_LIMIT or TEXT_LIMIT bytes are taken, and one more makes
// the whole answer void instead of shortening it. Invalid UTF-8 is treated differently: the 12
// bytes before the bad one are kept and count as an answer. The error statuses carry a list as
// their body to show that it is dropped. Passing false to ok leaves out the announced length, so
// the body limit is tested both with a length known beforehand and by counting what arrives.
const FetchCase FETCH_CASES[] = {
    {"plain", ScriptedResponse::ok("VID=4660&PID=171#VID=2748&PID=33059"),
     "VID=4660&PID=171#VID=2748&PID=33059", true},
    {"untrimmed", ScriptedResponse::ok(" VID=1&PID=2\r\n#\n"), " VID=1&PID=2\r\n#\n", true},
    {"utf8", ScriptedResponse::ok("Corvane \xc3\xa9\xe2\x82\xac"), "Corvane \xc3\xa9\xe2\x82\xac",
     true},
    {"no_content_length", ScriptedResponse::ok("VID=1&PID=2", false), "VID=1&PID=2", true},
    {"empty_body", ScriptedResponse::ok(""), "", true},
    {"status_404", ScriptedResponse::status(404, "Not Found", "VID=1&PID=2"), "", false},
    {"status_500", ScriptedResponse::status(500, "Internal Server Error", "VID=1&PID=2"), "",
     false},
    {"redirect_body_is_read", redirect(302, "/elsewhere", "VID=1&PID=2"), "VID=1&PID=2", true},
    {"no_status_line", withoutStatusLine("just text\r\n\r\nVID=1&PID=2"),
     "just text\r\n\r\nVID=1&PID=2", true},
    {"one_line_without_status_line", withoutStatusLine("VID=49319&PID=3345"), "VID=49319&PID=3345",
     true},
    {"invalid_utf8_ends_the_text", ScriptedResponse::ok("VID=1&PID=2#\xff#VID=3&PID=4"),
     "VID=1&PID=2#", true},
    {"chunked_with_trailers", chunked("VID=1&PID=2", 2), "VID=1&PID=2", true},
    {"chunked_with_trailers_beyond_the_head_limit", chunked("VID=1&PID=2", HEAD_LIMIT / 40), "",
     false},
    {"head_at_the_limit", headOfSize(HEAD_LIMIT), "VID=1&PID=2", true},
    {"head_beyond_the_limit", headOfSize(HEAD_LIMIT + 1), "", false},
    {"body_at_the_limit", ScriptedResponse::ok(std::string(TEXT_LIMIT, '#')),
     std::string(TEXT_LIMIT, '#'), true},
    {"body_beyond_the_limit", ScriptedResponse::ok(std::string(TEXT_LIMIT + 1, '#')), "", false},
    {"body_beyond_the_limit_without_length",
     ScriptedResponse::ok(std::string(TEXT_LIMIT + 1, '#'), false), "", false},
};

INSTANTIATE_TEST_SUITE_P(Answers, MouseListFetch, ::testing::ValuesIn(FETCH_CASES),
                         [](const ::testing::TestParamInfo<FetchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MouseListFetchFailure, ServerThatNeverAnswersGivesNoList) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::silence()});
    HttpLimits limits;
    limits.stall = std::chrono::milliseconds(300);
    const HttpText text = fetchText(listAt(server.port()), limits);
    EXPECT_FALSE(text.answered);
    EXPECT_EQ(1u, server.requests().size());
}

// Plain HTTP tells a cut from an end only by the announced length: without
// one, what came until the stall counts; with one, a short body is no answer.
TEST(MouseListFetchFailure, BodyThatStallsEndsWhereItStoppedUnlessItsLengthWasAnnounced) {
    for (const bool withLength : {false, true}) {
        ScriptedHttpServer server;
        ScriptedResponse stalled = ScriptedResponse::ok("VID=1&PID=2#VID=3&PID=4", withLength);
        stalled.sendOnly = 11;
        stalled.closeAfterSending = false;
        server.setScript({stalled});
        HttpLimits limits;
        limits.stall = std::chrono::milliseconds(300);
        const HttpText text = fetchText(listAt(server.port()), limits);
        EXPECT_EQ(!withLength, text.answered) << withLength;
        EXPECT_EQ(withLength ? "" : "VID=1&PID=2", text.body) << withLength;
    }
}

TEST(MouseListFetchFailure, RefusedConnectionGivesAnEmptyList) {
    EXPECT_FALSE(fetchText(listAt(refusedPort())).answered);
}

// The top-level domain "invalid" is reserved and never resolves, so the test needs no particular
// network or name server.
TEST(MouseListFetchFailure, UnresolvableHostGivesAnEmptyList) {
    EXPECT_FALSE(
        fetchText(serverAddress("http", "no-such-host.invalid", MOUSE_LIST_PATH)).answered);
}

// Servers that never finish their answer: each exchange still ends, without an
// answer, well within the test's own patience.
struct HostileCase {
    const char* name;
    ScriptedResponse response;
};

// The first three never finish the head; the others begin with a readable list but never finish
// the body. The one without a status line shows that the bounds also hold when there is no head to
// parse.
const HostileCase HOSTILE_CASES[] = {
    {"endless_status_line", ScriptedResponse::endlessStatusLine()},
    {"endless_header_line", ScriptedResponse::endlessHeaderLine()},
    {"ever_more_headers", ScriptedResponse::everMoreHeaders()},
    {"endless_body", ScriptedResponse::endlessBody("HTTP/1.0 200 OK\r\n\r\nVID=1&PID=2#")},
    {"endless_text_without_status_line", ScriptedResponse::endlessBody("VID=1&PID=2#")},
    {"drip_fed_body", ScriptedResponse::dripFedBody("HTTP/1.0 200 OK\r\n\r\nVID=1&PID=2#", 200)},
};

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, GivesNoAnswerWithinTheLimits) {
    ScriptedHttpServer server;
    server.setScript({GetParam().response});
    HttpLimits limits;
    limits.textExchange =
        std::chrono::milliseconds(500);  // the only limit that ends a drip-fed body
    const auto start = std::chrono::steady_clock::now();
    const HttpText text = fetchText(listAt(server.port()), limits);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(text.answered);
    EXPECT_EQ("", text.body);
    // Ended by one of the limits, not by the stall or the head's (a minute or more).
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileServer, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MouseListFetchFailure, HeadDribbledOutSlowerThanItsLimitIsNoAnswer) {
    // A header line every 300 ms: never a stall, but no end of the head.
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::unending(
        "HTTP/1.0 200 OK\r\n",
        [](std::size_t piece) { return "X-Slow-" + std::to_string(piece) + ": a\r\n"; }, 300)});
    HttpLimits limits;
    limits.head = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetchText(listAt(server.port()), limits).answered);
    // Ended by the head's limit: the whole exchange's would take two minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(MouseListFetchFailure, StatusLineThatNeverComesEndsAtTheStallLimit) {
    ScriptedHttpServer server;
    ScriptedResponse halfHead;
    halfHead.head = "HTTP/1.0 200 OK\r\nContent-Len";
    halfHead.headEnds = false;
    halfHead.closeAfterSending = false;
    server.setScript({halfHead});
    HttpLimits limits;
    limits.stall = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetchText(listAt(server.port()), limits).answered);
    // Ended by the stall limit: the head's would take two minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
};

// The same answers cut short over plain HTTP and over TLS (a relay in front
// of the scripted server): only plain HTTP takes what came as the text; over
// TLS an end that is no proper end can be told, and is no answer.
TEST(MouseListFetch, CutTextCountsOverHttpWithoutLengthOnly) {
    TempDirectory temp("oi-tls");
    const TestCertificates certificates(temp);
    ASSERT_TRUE(certificates.made()) << "openssl could not make the certificates";
    ScriptedHttpServer server;
    const TlsRelay relay(certificates, "server", server.port(), temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    const WebAddress overTls = serverAddress("https", relay.hostAndPort(), MOUSE_LIST_PATH);
    HttpLimits limits;
    limits.stall = std::chrono::milliseconds(300);
    const std::string list = "VID=1&PID=2#VID=3&PID=4";
    const struct {
        const char* name;
        std::size_t sent;
        bool closed;  // else it stalls
    } cuts[] = {{"whole", list.size(), true}, {"closed", 11, true}, {"stalled", 11, false}};
    for (const auto& cut : cuts) {
        const bool whole = cut.sent == list.size();
        // Without an announced length, plain HTTP cannot tell a cut from an end.
        ScriptedResponse unannounced = ScriptedResponse::ok(list, false);
        unannounced.sendOnly = cut.sent;
        unannounced.closeAfterSending = cut.closed;
        server.setScript({unannounced});
        const HttpText plain = fetchText(listAt(server.port()), limits);
        EXPECT_TRUE(plain.answered) << cut.name;
        EXPECT_EQ(list.substr(0, cut.sent), plain.body) << cut.name;
        ScriptedResponse answer = ScriptedResponse::ok(list);
        answer.sendOnly = cut.sent;
        answer.closeAfterSending = cut.closed;
        server.setScript({answer});
        const HttpText announced = fetchText(listAt(server.port()), limits);
        EXPECT_EQ(whole, announced.answered) << cut.name;
        EXPECT_EQ(whole ? list : "", announced.body) << cut.name;
        HttpSetup trustingTheTestAuthority(limits);
        trustingTheTestAuthority.caBundle = readFile(certificates.authority());
        const HttpText secure = fetchText(overTls, trustingTheTestAuthority);
        EXPECT_EQ(whole, secure.answered) << cut.name;
        EXPECT_EQ(whole ? list : "", secure.body) << cut.name;
    }
    EXPECT_EQ(9u, server.requests().size());
}

// A TLS file server whose certificate the test authority issued.
struct TestTlsServer {
    // The order of the members matters: the certificates are made inside temp and the server uses
    // both. Members are built in this order and destroyed in reverse, so the directory outlives
    // what uses it.
    TempDirectory temp{"oi-tls"};
    TestCertificates certificates{temp};
    TlsFileServer server{temp, certificates, "server"};

    bool started() const { return certificates.made() && server.started(); }
};

// The authorities that https trusts come as text: the test authority's let
// the list through; the system's store (no text) does not know the test
// authority; a build whose own authorities could not be read reaches no
// https server at all, and plain http as before.
TEST(MouseListFetch, HttpsTrustsTheAuthoritiesGivenAsText) {
    const TestTlsServer testTls;
    ASSERT_TRUE(testTls.started()) << "openssl could not make the certificates, or no server";
    const TestCertificates& certificates = testTls.certificates;
    const TlsFileServer& tls = testTls.server;
    tls.serve(MOUSE_LIST_PATH, "VID=1&PID=2");
    ScriptedHttpServer plain;
    const struct {
        const char* name;
        std::string authorities;
        bool own;
        bool httpsAnswered;
    } cases[] = {
        {"the_test_authority", readFile(certificates.authority()), true, true},
        {"the_test_authority_among_others",
         readFile("/etc/ssl/certs/ca-certificates.crt") + readFile(certificates.authority()), true,
         true},
        {"the_systems_store", "", false, false},
        {"own_that_could_not_be_read", "", true, false},
        {"other_authorities", readFile("/etc/ssl/certs/ca-certificates.crt"), true, false},
        {"not_a_certificate", "-----BEGIN CERTIFICATE-----\ngarbage\n", true, false},
    };
    for (const auto& c : cases) {
        HttpSetup setup;
        setup.caBundle = c.authorities;
        setup.ownAuthorities = c.own;
        const HttpText secure =
            fetchText(serverAddress("https", tls.hostAndPort(), MOUSE_LIST_PATH), setup);
        EXPECT_EQ(c.httpsAnswered, secure.answered) << c.name;
        EXPECT_EQ(c.httpsAnswered ? "VID=1&PID=2" : "", secure.body) << c.name;
        plain.setScript({ScriptedResponse::ok("VID=3&PID=4")});
        EXPECT_EQ("VID=3&PID=4", fetchText(listAt(plain.port()), setup).body) << c.name;
    }
}

// A text that did not come says why, for a log: the status, the library's
// words for a connection or certificate failure, or the bound it passed.
TEST(MouseListFetch, ATextThatDidNotComeSaysWhy) {
    const TestTlsServer testTls;
    ASSERT_TRUE(testTls.started()) << "openssl could not make the certificates, or no server";
    const TlsFileServer& tls = testTls.server;
    ScriptedHttpServer server;
    HttpLimits small;
    small.maxTextBytes = 10;
    const WebAddress overTls = serverAddress("https", tls.hostAndPort(), MOUSE_LIST_PATH);
    const struct {
        const char* name;
        ScriptedResponse answer;
        WebAddress address;
        HttpSetup setup;
        const char* said;
    } cases[] = {
        {"not_found", ScriptedResponse::status(404, "Not Found"), listAt(server.port()),
         HttpSetup(), "HTTP status 404"},
        {"server_error", ScriptedResponse::status(503, "Unavailable"), listAt(server.port()),
         HttpSetup(), "HTTP status 503"},
        {"too_long", ScriptedResponse::ok("VID=1&PID=2#VID=3&PID=4"), listAt(server.port()),
         HttpSetup(small), "more than 10 bytes"},
        {"unreachable", ScriptedResponse::ok(""), listAt(refusedPort()), HttpSetup(),
         "Failed to connect"},
        {"certificate_not_trusted", ScriptedResponse::ok(""), overTls, HttpSetup(),
         "SSL certificate problem"},
    };
    for (const auto& c : cases) {
        server.setScript({c.answer});
        const HttpText text = fetchText(c.address, c.setup);
        EXPECT_FALSE(text.answered) << c.name;
        EXPECT_NE(std::string::npos, text.problem.find(c.said)) << c.name << ": " << text.problem;
    }
    server.setScript({ScriptedResponse::ok("VID=1&PID=2")});
    EXPECT_EQ("", fetchText(listAt(server.port())).problem);
}

TEST(MouseListFetch, ProxySettingsOfTheEnvironmentChangeNothing) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("direct")});
    ScriptedHttpServer proxy;
    proxy.setScript({ScriptedResponse::ok("via proxy")});
    const std::string proxyAddress = "http://" + proxy.hostAndPort();
    // Both spellings are tried, since programs differ in which one they read. The two settings end
    // with each round, so each variable is tested without the others.
    for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        ScopedEnvironment setting(variable, proxyAddress);
        ScopedEnvironment exceptions("NO_PROXY", "example.com");
        EXPECT_EQ("direct", fetchText(listAt(server.port())).body) << variable;
    }
    // Also catches a fetch that asked the proxy first and then went direct, which the body alone
    // would not show.
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(Utf8, ValidLengthStopsAtTheFirstByteThatIsNoCharacter) {
    // The result is the length of the longest valid start, so a caller can cut there. A character
    // counts whole or not at all: in the last row "x" is valid and the three bytes after it are
    // one short of a character, which gives 1.
    const struct {
        const char* bytes;
        std::size_t valid;
    } cases[] = {
        {"", 0},
        {"VID=1", 5},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 9},  // two, three and four bytes
        {"ab\xff", 2},
        {"ab\xc3", 2},            // cut short
        {"ab\xc3\x28", 2},        // no continuation byte
        {"\xc0\xaf", 0},          // overlong
        {"\xe0\x80\xaf", 0},      // overlong
        {"\xed\xa0\x80", 0},      // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"x\xf0\x9f\x98", 1},     // four-byte character cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, validUtf8Length(c.bytes, std::strlen(c.bytes))) << c.bytes;
    }
}

TEST(ServerAddress, IsTheBuildsHostAndPortWithThePathAsBuilt) {
    // The path is kept as given: "+-5" is neither escaped nor tidied. A port that is not named
    // reads as empty rather than as the scheme's default, and an IPv6 host keeps its brackets.
    const struct {
        const char* scheme;
        const char* hostAndPort;
        const char* path;
        const char* host;
        const char* port;
        const char* text;
    } cases[] = {
        {"http", "updates.example.com", MOUSE_LIST_PATH, "updates.example.com", "",
         "http://updates.example.com/onlineinstaller_list"},
        {"http", "127.0.0.1:8080", "/?a=b&tz=UTC+-5", "127.0.0.1", "8080",
         "http://127.0.0.1:8080/?a=b&tz=UTC+-5"},
        {"https", "[::1]:8443", MOUSE_LIST_PATH, "[::1]", "8443",
         "https://[::1]:8443/onlineinstaller_list"},
    };
    for (const auto& c : cases) {
        const WebAddress address = serverAddress(c.scheme, c.hostAndPort, c.path);
        ASSERT_TRUE(address.valid()) << c.hostAndPort;
        EXPECT_EQ(c.scheme, address.scheme());
        EXPECT_EQ(c.host, address.host());
        EXPECT_EQ(c.port, address.port());
        EXPECT_EQ(c.text, address.text());
    }
    // Ports end at 65535. A larger one makes the address invalid instead of wrapping round, which
    // would turn 99999 into 34463.
    EXPECT_FALSE(serverAddress("http", "host:99999", MOUSE_LIST_PATH).valid());
}

}  // namespace
