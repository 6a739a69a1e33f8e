// A cut transfer resumed, within a run and across runs: only the rest of the
// same file is joined, outages are ridden out, what came stays.
#include "DownloadWorkerSupport.h"

namespace {

struct ResumptionCase {
    const char* name;
    // Made when the case runs: the answers carry megabytes, which every test
    // process would copy at its start otherwise.
    std::function<std::vector<ScriptedResponse>()> script;
    // The header lines that each request adds to the package request, in order.
    std::vector<std::string> addedLines;
    Sequence events;
    size_t fileBytes;  // the file holds the first fileBytes of the package; 0: nothing stays
};

const Sequence RESTARTED_EVENTS = {
    "SIZE:2000000",     "DOWNLOAD:524288",  "SIZE:2000000", "DOWNLOAD:524288",
    "DOWNLOAD:1048576", "DOWNLOAD:1572864", WHOLE};

// The answer with a byte changed among those before the cut, which the
// resumption asks for again.
ScriptedResponse withOtherOverlap(ScriptedResponse answer) {
    answer.body[100] ^= 1;
    return answer;
}

const ResumptionCase RESUMPTION_CASES[] = {
    {"one_cut",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(700000)};
     },
     {"", rangeLines(700000)},
     RANGED_EVENTS,
     2000000},
    {"two_cuts",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(700000, RANGES_AND_TAG, 500000),
                                              partialAnswer(1200000)};
     },
     {"", rangeLines(700000), rangeLines(1200000)},
     RANGED_EVENTS,
     2000000},
    // More cuts than a fixed limit would allow: each resumption brings bytes.
    {"six_cuts",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 300000),
                                              partialAnswer(300000, RANGES_AND_TAG, 300000),
                                              partialAnswer(600000, RANGES_AND_TAG, 300000),
                                              partialAnswer(900000, RANGES_AND_TAG, 300000),
                                              partialAnswer(1200000, RANGES_AND_TAG, 300000),
                                              partialAnswer(1500000, RANGES_AND_TAG, 300000),
                                              partialAnswer(1800000)};
     },
     {"", rangeLines(300000), rangeLines(600000), rangeLines(900000), rangeLines(1200000),
      rangeLines(1500000), rangeLines(1800000)},
     RANGED_EVENTS,
     2000000},
    // Answered, but without a byte: five times in a row ends it.
    {"five_answers_without_a_byte",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(700000, RANGES_AND_TAG, 0)};
     },
     {"", rangeLines(700000), rangeLines(700000), rangeLines(700000), rangeLines(700000),
      rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    // Without Content-Length a closed connection ends the body in order, but
    // short of the range that the answer named: a cut too.
    {"rest_without_length_cut",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000),
             withHead(partialAnswer(700000, RANGES_AND_TAG, 500000),
                      "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " +
                          std::to_string(resumedFrom(700000)) + "-1999999/2000000\r\n" +
                          RANGES_AND_TAG),
             partialAnswer(1200000)};
     },
     {"", rangeLines(700000), rangeLines(1200000)},
     RANGED_EVENTS,
     2000000},
    {"stall_then_resumption",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000, true),
                                              partialAnswer(700000)};
     },
     {"", rangeLines(700000)},
     RANGED_EVENTS,
     2000000},
    {"last_modified_without_tag",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(
                 std::string("Accept-Ranges: bytes\r\nLast-Modified: ") + MODIFIED + "\r\n",
                 700000),
             partialAnswer(700000, std::string("Last-Modified: ") + MODIFIED + "\r\n")};
     },
     {"", rangeLines(700000, MODIFIED)},
     RANGED_EVENTS,
     2000000},
    // The rest must carry the very validator that If-Range named: bytes of
    // another file of the same size are never joined.
    {"rest_without_validator",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(700000, "")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"rest_dated_where_the_tag_was_the_validator",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG + "Last-Modified: " + MODIFIED + "\r\n", 700000),
             partialAnswer(700000, std::string("Last-Modified: ") + MODIFIED + "\r\n")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"rest_tagged_where_the_date_was_the_validator",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(
                 std::string("Accept-Ranges: bytes\r\nLast-Modified: ") + MODIFIED + "\r\n",
                 700000),
             partialAnswer(700000)};
     },
     {"", rangeLines(700000, MODIFIED)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"every_resumption_cut",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000), partialAnswer(700000, RANGES_AND_TAG, 100000),
             partialAnswer(800000, RANGES_AND_TAG, 100000),
             partialAnswer(900000, RANGES_AND_TAG, 100000), partialAnswer(1000000)};
     },
     {"", rangeLines(700000), rangeLines(800000), rangeLines(900000), rangeLines(1000000)},
     RANGED_EVENTS,
     2000000},
    // Servers leave Accept-Ranges out for HTTP/1.0 (lighttpd): the validator
    // is enough to ask.
    {"without_accept_ranges",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(std::string("ETag: ") + ENTITY_TAG + "\r\n", 700000),
             partialAnswer(700000)};
     },
     {"", rangeLines(700000)},
     RANGED_EVENTS,
     2000000},
    {"date_without_accept_ranges",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(std::string("Last-Modified: ") + MODIFIED + "\r\n", 700000),
             partialAnswer(700000, std::string("Last-Modified: ") + MODIFIED + "\r\n")};
     },
     {"", rangeLines(700000, MODIFIED)},
     RANGED_EVENTS,
     2000000},
    // A proxy or gateway that cannot reach the server now (squid's 503,
    // tinyproxy's 500): an outage, tried again.
    {"gateway_errors_ridden_out",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              ScriptedResponse::status(503, "Service Unavailable"),
                                              ScriptedResponse::status(500, "Unable to connect"),
                                              ScriptedResponse::status(502, "Bad Gateway"),
                                              partialAnswer(700000)};
     },
     {"", rangeLines(700000), rangeLines(700000), rangeLines(700000), rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", "RECONNECTING:0", "RECONNECTING:0", "RECONNECTING:0",
      "DOWNLOAD:1048576", "DOWNLOAD:1572864", WHOLE},
     2000000},
    // Progress, not a byte now and then: five answers in a row that bring a
    // byte each end it, as five without any do.
    {"a_byte_per_answer",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(700000, RANGES_AND_TAG, 1),
                                              partialAnswer(700001, RANGES_AND_TAG, 1),
                                              partialAnswer(700002, RANGES_AND_TAG, 1),
                                              partialAnswer(700003, RANGES_AND_TAG, 1),
                                              partialAnswer(700004, RANGES_AND_TAG, 1),
                                              partialAnswer(700005)};
     },
     {"", rangeLines(700000), rangeLines(700001), rangeLines(700002), rangeLines(700003),
      rangeLines(700004)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700005},
    {"ranges_none",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(std::string("Accept-Ranges: none\r\nETag: ") + ENTITY_TAG + "\r\n",
                          700000),
             partialAnswer(700000)};
     },
     {""},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     0},
    {"without_validator",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer("Accept-Ranges: bytes\r\n", 700000),
                                              partialAnswer(700000)};
     },
     {""},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     0},
    {"weak_tag",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(
                 std::string("Accept-Ranges: bytes\r\nETag: W/\"5f3a\"\r\nLast-Modified: ") +
                     MODIFIED + "\r\n",
                 700000),
             partialAnswer(700000)};
     },
     {""},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     0},
    {"two_tags",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG + "ETag: \"60aa-1e8480\"\r\n", 700000),
             partialAnswer(700000)};
     },
     {""},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     0},
    // The server no longer has that file, or ignores ranges: its 200 is the
    // whole new file, received afresh in the same run.
    {"whole_file_to_the_range",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              ScriptedResponse::ok(RANGED_PACKAGE)};
     },
     {"", rangeLines(700000)},
     RESTARTED_EVENTS,
     2000000},
    {"whole_file_to_the_range_cut_and_resumed",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              rangedAnswer(RANGES_AND_TAG, 900000),
                                              partialAnswer(900000)};
     },
     {"", rangeLines(700000), rangeLines(900000)},
     RESTARTED_EVENTS,
     2000000},
    // Only once a run: a second 200 to a range request ends it.
    {"second_whole_file_to_a_range",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              rangedAnswer(RANGES_AND_TAG, 700000),
                                              ScriptedResponse::ok(RANGED_PACKAGE)};
     },
     {"", rangeLines(700000), rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", "SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    // Another file under the same validator (replaced with the same size
    // and time): the bytes before the cut come back otherwise, nothing is
    // joined, and the package comes afresh, whole, once in a run.
    {"another_file_under_the_same_validator",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              withOtherOverlap(partialAnswer(700000)),
                                              ScriptedResponse::ok(RANGED_PACKAGE)};
     },
     {"", rangeLines(700000), ""},
     RESTARTED_EVENTS,
     2000000},
    {"another_file_again_after_starting_afresh",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000), withOtherOverlap(partialAnswer(700000)),
             rangedAnswer(RANGES_AND_TAG, 700000), withOtherOverlap(partialAnswer(700000))};
     },
     {"", rangeLines(700000), "", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", "SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"range_from_elsewhere",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              partialAnswer(699999)};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"range_of_another_size",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000),
             withHead(partialAnswer(700000),
                      "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes "
                      "700000-2000000/2000001\r\n")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"another_tag",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000),
             partialAnswer(700000, "Accept-Ranges: bytes\r\nETag: \"60aa-1e8480\"\r\n")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"range_not_satisfiable",
     [] {
         return std::vector<ScriptedResponse>{
             rangedAnswer(RANGES_AND_TAG, 700000),
             ScriptedResponse::status(416, "Range Not Satisfiable")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
    {"range_redirected",
     [] {
         return std::vector<ScriptedResponse>{rangedAnswer(RANGES_AND_TAG, 700000),
                                              redirectTo("/elsewhere/online.dmg")};
     },
     {"", rangeLines(700000)},
     {"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE},
     700000},
};

class ResumedTransfer : public Download, public ::testing::WithParamInterface<ResumptionCase> {};

TEST_P(ResumedTransfer, JoinsOnlyTheRestOfTheSameFile) {
    m_server.setScript(GetParam().script());
    run(address());
    EXPECT_EQ(GetParam().events, m_events.sequence());
    if (GetParam().fileBytes == 0) {
        EXPECT_FALSE(pathExists(receivedFile())) << "a partial that no run can continue stays";
    } else {
        ASSERT_TRUE(pathExists(receivedFile()));
        const std::string content = readFile(receivedFile());
        EXPECT_EQ(GetParam().fileBytes, content.size());
        EXPECT_TRUE(content == RANGED_PACKAGE.substr(0, GetParam().fileBytes))
            << "the file is not the package's beginning";
    }
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(GetParam().addedLines.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(expectedRequest("/online.dmg", m_server.hostAndPort(), GetParam().addedLines[i]),
                  requests[i])
            << "request " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ResumedTransfer, ::testing::ValuesIn(RESUMPTION_CASES),
                         [](const ::testing::TestParamInfo<ResumptionCase>& info) {
                             return std::string(info.param.name);
                         });

// The rest is asked of the address that answered, after its redirects.
TEST_F(Download, ResumptionAsksTheAddressThatAnswered) {
    m_server.setScript({redirectTo("/files/online.dmg"), rangedAnswer(RANGES_AND_TAG, 700000),
                        partialAnswer(700000)});
    run(address());
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(exactRangeRequest("/files/online.dmg", m_server.hostAndPort(), rangeLines(700000)),
              requests[2]);
}

// Support can follow a resumption in the log: where it resumed, with which
// validator, and what came back.
TEST_F(Download, ResumptionIsFollowedInTheSupportLog) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), partialAnswer(700000)});
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    run(address());
    closeSupportLog();
    const std::string text = readFile(log);
    const std::int64_t from = resumedFrom(700000);
    for (const std::string& step :
         {"GET " + address() + ": HTTP 200, 700000 bytes in ",
          "resuming at byte 700000 of 2000000, asking from byte " + std::to_string(from) +
              ", If-Range: \"",
          "GET " + address() + ": HTTP 206, " + std::to_string(2000000 - from) + " bytes in ",
          std::string("the package is whole: 2000000 bytes")}) {
        EXPECT_NE(std::string::npos, text.find(step)) << step << " in:\n" << text;
    }
}

// A run that ends before the package is whole leaves its partial and the
// partial's record; the next run asks for the rest alone, and the gauge goes
// on from the bytes already there.
class AcrossRuns : public Download {
protected:
    // A first run cut after 700000 bytes, whose resumption the server refuses.
    void leaveAPartial() {
        m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000),
                            ScriptedResponse::status(416, "Range Not Satisfiable")});
        run(address());
        ASSERT_EQ((Sequence{"SIZE:2000000", "DOWNLOAD:524288", INCOMPLETE}), m_events.sequence());
        ASSERT_FALSE(pathExists(packagePath()));
        ASSERT_TRUE(readFile(partialPath()) == RANGED_PACKAGE.substr(0, 700000));
        ASSERT_TRUE(pathExists(recordPath()));
    }
    Sequence secondRun() {
        WorkerEvents events;
        runWorker(events, address(), packagePath(), quickOptions());
        return events.sequence();
    }
};

TEST_F(AcrossRuns, NextRunAsksForTheRestAlone) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    m_server.setScript({partialAnswer(700000)});
    EXPECT_EQ((Sequence{"SIZE:2000000", "DOWNLOAD:700000", "DOWNLOAD:1224288", "DOWNLOAD:1748576",
                        WHOLE}),
              secondRun());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    EXPECT_FALSE(pathExists(partialPath()));
    EXPECT_FALSE(pathExists(recordPath()));
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_server.hostAndPort(), rangeLines(700000)),
              requests[2]);
}

// The file changed on the server (a new validator): its 200 to the range
// request is the new file, received afresh, and never joined to the old bytes.
TEST_F(AcrossRuns, ChangedFileIsFetchedAfresh) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    const std::string changed(1500000, 'n');
    ScriptedResponse newer = ScriptedResponse::ok(changed);
    newer.head += "Accept-Ranges: bytes\r\nETag: \"6c00-16e360\"\r\n";
    m_server.setScript({newer});
    const Sequence events = secondRun();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(WHOLE, events.back());
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "SIZE:1500000"));
    EXPECT_TRUE(readFile(packagePath()) == changed) << "bytes of two files were joined";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_server.hostAndPort(), rangeLines(700000)),
              requests[2]);
}

// A proxy that cannot reach the server when the next run starts: an outage,
// ridden out, the partial kept and continued.
TEST_F(AcrossRuns, GatewayErrorAtTheStartIsRiddenOut) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    m_server.setScript(
        {ScriptedResponse::status(503, "Service Unavailable"), partialAnswer(700000)});
    const Sequence events = secondRun();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(WHOLE, events.back());
    EXPECT_NE(events.end(), std::find_if(events.begin(), events.end(), isReconnecting));
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_server.hostAndPort(), rangeLines(700000)),
              requests[3]);
}

// The partial belongs to the package, not to the address: another address
// of the same file is asked for the rest (held to the partial's validator),
// and one of another file name never continues it.
TEST_F(AcrossRuns, PartialIsContinuedAtAnotherAddressOfTheSamePackage) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    m_server.setScript({partialAnswer(700000)});
    WorkerEvents events;
    runWorker(events, address("/mirror/online.dmg"), packagePath(), quickOptions());
    EXPECT_EQ(WHOLE, events.sequence().back());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE);
    EXPECT_EQ(exactRangeRequest("/mirror/online.dmg", m_server.hostAndPort(), rangeLines(700000)),
              m_server.requests().back());
}

TEST_F(AcrossRuns, PartialOfAnotherPackageIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    m_server.setScript({ScriptedResponse::ok(bytes(1000))});
    WorkerEvents other;
    runWorker(other, address("/v2/online-2.dmg"), packagePath(), quickOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), other.sequence());
    EXPECT_EQ(bytes(1000), readFile(packagePath()));
    EXPECT_EQ(exactRequest("/v2/online-2.dmg", m_server.hostAndPort()), m_server.requests().back());
    EXPECT_FALSE(pathExists(recordPath()));
}

TEST_F(Download, ResumptionWaitsASecondFirst) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), partialAnswer(700000)});
    DownloadOptions options = quickOptions();
    options.resumptionPauseMicroseconds = RESUMPTION_PAUSE_MICROSECONDS;
    // Each pause, with the requests the server had by then.
    std::vector<std::pair<unsigned long, size_t>> pauses;
    options.pause = [&](unsigned long microseconds) {
        pauses.emplace_back(microseconds, m_server.requests().size());
    };
    run(address(), packagePath(), options);
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    const std::pair<unsigned long, size_t> resumption{1000000, 1};
    EXPECT_EQ(1, std::count(pauses.begin(), pauses.end(), resumption))
        << "one second after the first request, before the second";
}

// A gateway that says when to try again is waited for, up to a minute.
TEST_F(Download, GatewayErrorWaitsAsItsRetryAfterAsks) {
    ScriptedResponse busy = ScriptedResponse::status(503, "Service Unavailable");
    busy.head += "Retry-After: 7\r\n";
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), busy, partialAnswer(700000)});
    DownloadOptions options = quickOptions();
    std::vector<unsigned long> pauses;
    options.pause = [&](unsigned long microseconds) { pauses.push_back(microseconds); };
    run(address(), packagePath(), options);
    EXPECT_EQ(WHOLE, m_events.sequence().back());
    EXPECT_EQ(1, std::count(pauses.begin(), pauses.end(), 7000000UL));
}

// nginx resumes a transfer that the network cut with its own range support.
TEST_F(Download, NginxResumesACutTransfer) {
    NginxFileServer nginx(m_temp);
    ASSERT_TRUE(nginx.started()) << "nginx did not start";
    nginx.serve("/online.dmg", RANGED_PACKAGE);
    CuttingRelay relay(nginx.socketPath(), 700000, m_temp.file("relay.port"));
    ASSERT_TRUE(relay.started());
    run("http://" + relay.hostAndPort() + "/online.dmg");
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> lines = nginx.accessLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("200 \"-\" \"-\"", lines[0]);
    // The cut came within the body, after nginx's head: the rest starts
    // there, and If-Range names nginx's ETag (modification time and size).
    const std::string rangeStart = "206 \"bytes=";
    ASSERT_EQ(0u, lines[1].find(rangeStart)) << lines[1];
    // It asks again for the last bytes before the cut, to compare them.
    const size_t offset = std::strtoul(lines[1].c_str() + rangeStart.size(), nullptr, 10);
    EXPECT_GT(offset + RESUMPTION_OVERLAP_BYTES, 699000u);
    EXPECT_LT(offset + RESUMPTION_OVERLAP_BYTES, 700000u);
    const std::string validatorStart = std::to_string(offset) + "-\" \"\\x22";
    EXPECT_EQ(validatorStart, lines[1].substr(rangeStart.size(), validatorStart.size()));
    const std::string validatorEnd = "-1e8480\\x22\"";
    EXPECT_EQ(validatorEnd, lines[1].substr(lines[1].size() - validatorEnd.size()));
}

// nginx behind a network that cuts every connection after a few hundred
// kilobytes: the package arrives whole, piece by piece.
TEST_F(Download, NginxDeliversThroughAConnectionCutAgainAndAgain) {
    NginxFileServer nginx(m_temp);
    ASSERT_TRUE(nginx.started()) << "nginx did not start";
    nginx.serve("/online.dmg", RANGED_PACKAGE);
    CuttingRelay relay(nginx.socketPath(), 300000, m_temp.file("relay.port"), {true, false, 0});
    ASSERT_TRUE(relay.started());
    run("http://" + relay.hostAndPort() + "/online.dmg");
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> lines = nginx.accessLines();
    ASSERT_GE(lines.size(), 7u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(0u, lines[i].find("206 \"bytes=")) << lines[i];
    }
}

// nginx behind a relay that cuts the first transfer after 700000 bytes and
// then refuses connections for a while: an outage.
class DownloadOutage : public Download {
protected:
    // Runs the worker through an outage of so many seconds, its time without
    // a byte bounded so; nginx's access log lines afterwards.
    std::vector<std::string> runThrough(int outageSeconds,
                                        std::chrono::milliseconds mostTimeWithoutProgress) {
        NginxFileServer nginx(m_temp);
        EXPECT_TRUE(nginx.started()) << "nginx did not start";
        nginx.serve("/online.dmg", RANGED_PACKAGE);
        CuttingRelay relay(nginx.socketPath(), 700000, m_temp.file("relay.port"),
                           {false, false, outageSeconds});
        EXPECT_TRUE(relay.started());
        DownloadOptions options = quickOptions();
        options.resumptionPauseMicroseconds = 100000;
        options.mostTimeWithoutProgress = mostTimeWithoutProgress;
        run("http://" + relay.hostAndPort() + "/online.dmg", packagePath(), options);
        return nginx.accessLines();
    }
};

// The worker says that it is reconnecting, tries again after growing pauses
// and, once the server is back, receives the rest.
TEST_F(DownloadOutage, IsRiddenOutAndTheRestArrives) {
    const std::vector<std::string> lines = runThrough(3, MOST_TIME_WITHOUT_PROGRESS);
    std::vector<std::string> events = m_events.sequence();
    const auto reconnecting = std::count_if(events.begin(), events.end(), isReconnecting);
    EXPECT_GE(reconnecting, 1) << "the window was not told";
    events.erase(std::remove_if(events.begin(), events.end(), isReconnecting), events.end());
    EXPECT_EQ(RANGED_EVENTS, events);
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    ASSERT_EQ(2u, lines.size()) << "refused connections never reach the server";
    EXPECT_EQ(0u, lines[1].find("206 \"bytes=")) << lines[1];
}

// One that outlasts the time allowed without a byte ends the download as
// incomplete.
TEST_F(DownloadOutage, LongerThanTheTimeAllowedEndsIncomplete) {
    runThrough(3600, std::chrono::seconds(1));
    const std::vector<std::string> events = m_events.sequence();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(INCOMPLETE, events.back());
    EXPECT_GE(std::count_if(events.begin(), events.end(), isReconnecting), 2);
}

// A write that fails (a full disk; here the file size limit) keeps the
// passes already written as the partial with its record: the next run
// continues from there.
TEST_F(AcrossRuns, WriteFailureKeepsWhatWasWritten) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, std::string::npos), partialAnswer(524288)});
    // bash's 1000 blocks of 1 KiB: the second pass does not fit.
    const std::string said =
        runCommand("bash -c \"trap '' XFSZ; ulimit -f 1000; " + std::string(OI_FETCH_PACKAGE) +
                   " '" + address() + "' '" + packagePath() + "' 0 0\" 2>/dev/null");
    EXPECT_NE(std::string::npos, said.find(saveFailedEvent(packagePath()))) << said;
    EXPECT_TRUE(readFile(partialPath()) == RANGED_PACKAGE.substr(0, 524288))
        << "the pass written is not kept";
    ASSERT_TRUE(pathExists(recordPath()));
    EXPECT_EQ(WHOLE, secondRun().back());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_server.hostAndPort(), rangeLines(524288)),
              requests[1]);
}

}  // namespace
