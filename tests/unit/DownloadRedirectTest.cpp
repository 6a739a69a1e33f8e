// The package request's redirects: followed over http and https as the
// installer allows, up to five, and said in the support log.
#include "DownloadWorkerSupport.h"

namespace {

// A 302 is followed by a 200, with the log open for the run alone. The redirect's target has a
// query, so the test can tell whether the log keeps the path but leaves the query's value out.
TEST_F(Download, RedirectIsFollowedInTheSupportLog) {
    m_server.setScript({redirectTo("/files/online.dmg?token=s3cret"), ScriptedResponse::ok("x")});
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    run(address());
    closeSupportLog();
    const std::string text = readFile(log);
    EXPECT_NE(std::string::npos, text.find("GET " + address() + ": HTTP 302, 0 bytes in ")) << text;
    EXPECT_NE(std::string::npos, text.find(" s, redirected to /files/online.dmg?...\n")) << text;
    // Searched for in the whole log, so a line about the second request, whose address carries the
    // token too, would fail this as well.
    EXPECT_EQ(std::string::npos, text.find("s3cret")) << text;
}

struct RedirectCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The script for a server at "http://host:port" (its argument).
    std::function<std::vector<ScriptedResponse>(const std::string& origin)> script;
    // Its length is checked too: one request more or fewer fails the case.
    std::vector<std::string> targets;  // the request target of each request, in order
    bool downloaded;                   // the package arrived, else the error alone
};

const RedirectCase REDIRECT_CASES[] = {
    {"relative_302",
     [](const std::string&) {
         return std::vector<ScriptedResponse>{redirectTo("/files/online.dmg"),
                                              ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg", "/files/online.dmg"},
     true},
    {"every_redirect_status",
     [](const std::string& origin) {
         // Mixes the forms a target can take: whole addresses, then "3", which resolves against /2
         // to /3, then a path whose query must reach the server.
         return std::vector<ScriptedResponse>{
             redirectTo(origin + "/1", 301), redirectTo(origin + "/2", 303), redirectTo("3", 307),
             redirectTo("/4?x=1", 308), ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg", "/1", "/2", "/3", "/4?x=1"},
     true},
    {"five_hops",
     [](const std::string&) {
         return std::vector<ScriptedResponse>{redirectTo("/1"), redirectTo("/2"),
                                              redirectTo("/3"), redirectTo("/4"),
                                              redirectTo("/5"), ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg", "/1", "/2", "/3", "/4", "/5"},
     true},
    {"six_hops",
     [](const std::string&) {
         // The answer to /5 is the sixth redirect. It is received but not followed, so /6 is never
         // requested and the package behind it stays unsent.
         return std::vector<ScriptedResponse>{redirectTo("/1"),
                                              redirectTo("/2"),
                                              redirectTo("/3"),
                                              redirectTo("/4"),
                                              redirectTo("/5"),
                                              redirectTo("/6"),
                                              ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg", "/1", "/2", "/3", "/4", "/5"},
     false},
    {"loop",
     [](const std::string&) { return std::vector<ScriptedResponse>{redirectTo("/online.dmg")}; },
     {"/online.dmg", "/online.dmg", "/online.dmg", "/online.dmg", "/online.dmg", "/online.dmg"},
     false},
    {"to_ftp",
     [](const std::string& origin) {
         return std::vector<ScriptedResponse>{
             redirectTo("ftp://" + origin.substr(7) + "/online.dmg"),
             ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg"},
     false},
    // Followed over TLS, which a plain HTTP server cannot speak: no answer.
    {"to_https_on_a_plain_server",
     [](const std::string& origin) {
         return std::vector<ScriptedResponse>{
             redirectTo("https://" + origin.substr(7) + "/online.dmg"),
             ScriptedResponse::ok(PACKAGE)};
     },
     {"/online.dmg"},
     false},
};

class Redirect : public Download, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(Redirect, IsFollowedOverHttpUpToFiveTimes) {
    // The origin is known only once the fixture's server has its port, which is why each case
    // holds a function and not a finished list.
    m_server.setScript(GetParam().script("http://" + m_server.hostAndPort()));
    run(address());
    if (GetParam().downloaded) {
        // Redirects add no events of their own: the size is told once, for the final answer.
        EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
        EXPECT_EQ(PACKAGE, readFile(packagePath()));
    } else {
        EXPECT_EQ(Sequence{ERROR_EVENT}, m_events.sequence());
        EXPECT_FALSE(pathExists(packagePath()));
    }
    const std::vector<std::string> requests = m_server.requests();
    // Must stop the test on a mismatch, because the loop indexes targets by the number of
    // requests.
    ASSERT_EQ(GetParam().targets.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(exactRequest(GetParam().targets[i], m_server.hostAndPort()), requests[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Redirect, ::testing::ValuesIn(REDIRECT_CASES),
                         [](const ::testing::TestParamInfo<RedirectCase>& info) {
                             // Names each case after its entry, as in
                             // Answers/Redirect.IsFollowedOverHttpUpToFiveTimes/six_hops, instead
                             // of by its index.
                             return std::string(info.param.name);
                         });

}  // namespace
