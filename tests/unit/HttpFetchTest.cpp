#include "DeviceCheck.h"
#include "HttpFetch.h"
#include "ScriptedHttpServer.h"

#include <gtest/gtest.h>

namespace {

ServerAddress loopback(unsigned short port) {
    ServerAddress server;
    server.host = "127.0.0.1";
    server.port = port;
    return server;
}

TEST(ServerAddress, HostWithAndWithoutPort) {
    const ServerAddress plain = parseServerAddress("updates.example.com");
    EXPECT_EQ("updates.example.com", plain.host);
    EXPECT_EQ(0, plain.port);
    const ServerAddress withPort = parseServerAddress("127.0.0.1:8080");
    EXPECT_EQ("127.0.0.1", withPort.host);
    EXPECT_EQ(8080, withPort.port);
    EXPECT_EQ(0, parseServerAddress("host:").port);
    EXPECT_EQ(0, parseServerAddress("host:99999").port);
    EXPECT_EQ(0, parseServerAddress("host:8o").port);
}

TEST(MouseListFetch, SendsExactlyTheInstallersRequest) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::ok("VID=1&PID=2")});
    fetchText(loopback(server.port()), MOUSE_LIST_PATH);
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

struct FetchCase {
    const char* name;
    ScriptedResponse response;
    std::string expectedBody;  // UTF-8
    bool answered;
};

class MouseListFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(MouseListFetch, ReturnsTheBodyAsReceivedOrNothing) {
    ScriptedHttpServer server;
    server.setScript({GetParam().response});
    const HttpText text = fetchText(loopback(server.port()), MOUSE_LIST_PATH);
    EXPECT_EQ(GetParam().answered, text.answered);
    EXPECT_EQ(GetParam().expectedBody, text.body.utf8_string());
}

ScriptedResponse withoutStatusLine() {
    ScriptedResponse response;
    response.head = "just text";
    response.body = "VID=1&PID=2";
    return response;
}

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
    {"redirect_body_is_read", ScriptedResponse::status(302, "Found", "VID=1&PID=2"), "VID=1&PID=2",
     true},
    {"no_status_line", withoutStatusLine(), "VID=1&PID=2", true},
};

INSTANTIATE_TEST_SUITE_P(Answers, MouseListFetch, ::testing::ValuesIn(FETCH_CASES),
                         [](const ::testing::TestParamInfo<FetchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MouseListFetchFailure, ServerThatNeverAnswersGivesNoList) {
    ScriptedHttpServer server;
    server.setScript({ScriptedResponse::silence()});
    HttpLimits limits;
    limits.connectSeconds = 1;
    limits.stallSeconds = 2;
    const HttpText text = fetchText(loopback(server.port()), MOUSE_LIST_PATH, limits);
    EXPECT_FALSE(text.answered);
    EXPECT_EQ(1u, server.requests().size());
}

TEST(MouseListFetchFailure, BodyThatStallsEndsWhereItStopped) {
    ScriptedHttpServer server;
    ScriptedResponse stalled = ScriptedResponse::ok("VID=1&PID=2#VID=3&PID=4");
    stalled.sendOnly = 11;
    stalled.closeAfterSending = false;
    server.setScript({stalled});
    HttpLimits limits;
    limits.stallSeconds = 2;
    const HttpText text = fetchText(loopback(server.port()), MOUSE_LIST_PATH, limits);
    EXPECT_TRUE(text.answered);
    EXPECT_EQ("VID=1&PID=2", text.body);
}

TEST(MouseListFetchFailure, RefusedConnectionGivesAnEmptyList) {
    EXPECT_FALSE(fetchText(loopback(refusedPort()), MOUSE_LIST_PATH).answered);
}

TEST(MouseListFetchFailure, UnresolvableHostGivesAnEmptyList) {
    ServerAddress server;
    server.host = "no-such-host.invalid";
    EXPECT_FALSE(fetchText(server, MOUSE_LIST_PATH).answered);
}

}  // namespace
