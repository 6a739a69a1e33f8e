#include "BuildSettings.h"
#include "CuttingRelay.h"
#include "DownloadWorker.h"
#include "InstallerRun.h"
#include "Minisign.h"
#include "NginxFileServer.h"
#include "PackageTransfer.h"
#include "ScriptedHttpServer.h"
#include "SupportLog.h"
#include "TempDirectory.h"
#include "TlsFileServer.h"
#include "TransferResumption.h"
#include "WorkerEvents.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Sequence = std::vector<std::string>;

const std::string ERROR_EVENT = "ERROR:download-failed";
const std::string WHOLE = "END:whole";
const std::string INCOMPLETE = "END:incomplete";
const int WAIT_MS = 30000;

std::string saveFailedEvent(const std::string& path) { return "END:save-failed:" + path; }

std::string bytes(size_t count) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + i / 1000) % 26);
    }
    return text;
}

// Runs one worker, reporting to events, until its last event has arrived.
void runWorker(WorkerEvents& events, const std::string& url, const std::string& filePath,
               const DownloadOptions& options) {
    MyWorkerThread* worker = new MyWorkerThread(&events, url, filePath, options);
    ASSERT_EQ(wxTHREAD_NO_ERROR, worker->Run());
    ASSERT_TRUE(events.waitForLast(WAIT_MS));
}

// One worker run against a scripted server, into a fresh directory.
class Download : public ::testing::Test {
protected:
    std::string address(const std::string& path = "/online.dmg") const {
        return "http://" + m_server.hostAndPort() + path;
    }
    std::string packagePath() const { return m_temp.file("online.dmg"); }
    std::string partialPath() const { return packagePath() + ".part"; }
    std::string recordPath() const { return packagePath() + ".part.record"; }
    // What holds the bytes received: the package once whole, its partial before.
    std::string receivedFile() const {
        return pathExists(packagePath()) ? packagePath() : partialPath();
    }
    // Nothing of a run before: neither package, nor partial, nor record.
    void clearDownloads() const {
        for (const std::string& path : {packagePath(), partialPath(), recordPath()}) {
            ::unlink(path.c_str());
        }
    }

    void run(const std::string& url, const std::string& filePath, DownloadOptions options) {
        m_events.watchFile(filePath);
        ASSERT_NO_FATAL_FAILURE(runWorker(m_events, url, filePath, options));
        EXPECT_TRUE(m_events.allAddressedHere());
        EXPECT_FALSE(m_events.fileOpenAtEnd()) << "the file must be closed before END";
    }
    void run(const std::string& url) { run(url, packagePath(), quickOptions()); }

    static DownloadOptions quickOptions() {
        DownloadOptions options(buildSettings());
        options.pauseMicroseconds = 0;
        options.http.limits.connect = std::chrono::seconds(1);
        options.http.limits.stall = std::chrono::seconds(2);
        options.http.limits.head = std::chrono::seconds(3);
        options.resumptionPauseMicroseconds = 0;
        return options;
    }

    ScriptedHttpServer m_server;
    TempDirectory m_temp{"oi-download"};
    WorkerEvents m_events;
};

struct TransferCase {
    const char* name;
    ScriptedResponse response;
    Sequence events;
    size_t fileBytes;  // the first fileBytes of the body end up in the file
};

ScriptedResponse cutShort(size_t length, size_t sent, bool stall) {
    ScriptedResponse response = ScriptedResponse::ok(bytes(length));
    response.sendOnly = sent;
    response.closeAfterSending = !stall;
    return response;
}

const TransferCase TRANSFER_CASES[] = {
    {"empty", ScriptedResponse::ok(""), {"SIZE:0", INCOMPLETE}, 0},
    {"small", ScriptedResponse::ok(bytes(300000)), {"SIZE:300000", WHOLE}, 300000},
    {"small_without_length",
     ScriptedResponse::ok(bytes(300000), false),
     {"SIZE:-1", INCOMPLETE},
     300000},
    {"one_million",
     ScriptedResponse::ok(bytes(1000000)),
     {"SIZE:1000000", "DOWNLOAD:524288", WHOLE},
     1000000},
    {"two_passes_exactly",
     ScriptedResponse::ok(bytes(1048576)),
     {"SIZE:1048576", "DOWNLOAD:524288", "DOWNLOAD:1048576", WHOLE},
     1048576},
    {"two_passes_without_length",
     ScriptedResponse::ok(bytes(1048576), false),
     {"SIZE:-1", "DOWNLOAD:524288", "DOWNLOAD:1048576", INCOMPLETE},
     1048576},
    {"stall_mid_body",
     cutShort(1000000, 600000, true),
     {"SIZE:1000000", "DOWNLOAD:524288", INCOMPLETE},
     600000},
    {"closed_mid_body",
     cutShort(1000000, 600000, false),
     {"SIZE:1000000", "DOWNLOAD:524288", INCOMPLETE},
     600000},
    {"closed_mid_first_pass", cutShort(1000000, 1000, false), {"SIZE:1000000", INCOMPLETE}, 1000},
};

class Transfer : public Download, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Transfer, PostsTheSequenceAndWritesTheBytes) {
    m_server.setScript({GetParam().response});
    run(address());
    EXPECT_EQ(GetParam().events, m_events.sequence());
    EXPECT_EQ(END_EVENT_TEXT, m_events.lastText());  // the last event's string, beside its verdict
    if (m_events.sequence().back() == INCOMPLETE) {
        // Without a validator no run could continue it: nothing stays.
        EXPECT_FALSE(pathExists(partialPath()));
        EXPECT_FALSE(pathExists(packagePath()));
        return;
    }
    ASSERT_TRUE(pathExists(receivedFile()));
    const std::string content = readFile(receivedFile());
    EXPECT_EQ(GetParam().fileBytes, content.size());
    EXPECT_TRUE(content == GetParam().response.body.substr(0, GetParam().fileBytes))
        << "the file differs from what was sent";
}

INSTANTIATE_TEST_SUITE_P(Answers, Transfer, ::testing::ValuesIn(TRANSFER_CASES),
                         [](const ::testing::TestParamInfo<TransferCase>& info) {
                             return std::string(info.param.name);
                         });

// An answer of status that names location, with a small body of its own.
ScriptedResponse redirectTo(const std::string& location, int status = 302) {
    ScriptedResponse response = ScriptedResponse::status(status, "Redirect", "moved");
    response.head += "Location: " + location + "\r\n";
    return response;
}

// The package request, with header lines added after the installer's own.
std::string exactRequest(const std::string& target, const std::string& host,
                         const std::string& addedLines = std::string()) {
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: wxWidgets 2.x\r\n" +
           addedLines + "\r\n";
}

// A range request: HTTP/1.1, closing, with the range lines.
std::string exactRangeRequest(const std::string& target, const std::string& host,
                              const std::string& rangeLines) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: wxWidgets 2.x\r\nConnection: close\r\n" + rangeLines + "\r\n";
}

// The first request of a fresh download (no lines), else a range request.
std::string expectedRequest(const std::string& target, const std::string& host,
                            const std::string& rangeLines) {
    return rangeLines.empty() ? exactRequest(target, host)
                              : exactRangeRequest(target, host, rangeLines);
}

// A package transfer cut by the network and resumed with a range request.
const std::string RANGED_PACKAGE = bytes(2000000);
const Sequence RANGED_EVENTS = {"SIZE:2000000", "DOWNLOAD:524288", "DOWNLOAD:1048576",
                                "DOWNLOAD:1572864", WHOLE};
const char* const ENTITY_TAG = "\"5f3a-1e8480\"";
const char* const MODIFIED = "Mon, 14 Dec 2026 10:00:00 GMT";
const std::string RANGES_AND_TAG =
    std::string("Accept-Ranges: bytes\r\nETag: ") + ENTITY_TAG + "\r\n";

// The first answer: the whole package with these headers, of which only sent
// bytes go out before the connection closes (or stalls).
ScriptedResponse rangedAnswer(const std::string& headers, size_t sent, bool stall = false) {
    ScriptedResponse response = ScriptedResponse::ok(RANGED_PACKAGE);
    response.head += headers;
    response.sendOnly = sent;
    response.closeAfterSending = !stall;
    return response;
}

// A 206 answer with the package from `from` on and these headers, sending
// only sent bytes of it when given.
ScriptedResponse partialAnswer(size_t from, const std::string& headers = RANGES_AND_TAG,
                               size_t sent = std::string::npos) {
    const size_t size = RANGED_PACKAGE.size();
    ScriptedResponse response;
    response.head =
        "HTTP/1.0 206 Partial Content\r\nContent-Length: " + std::to_string(size - from) +
        "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
        std::to_string(size) + "\r\n" + headers;
    response.body = RANGED_PACKAGE.substr(from);
    response.sendOnly = sent;
    return response;
}

// The header lines of a range request for the rest from offset.
std::string rangeLines(size_t offset, const std::string& validator = ENTITY_TAG) {
    return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + validator + "\r\n";
}

ScriptedResponse withHead(ScriptedResponse response, const std::string& head) {
    response.head = head;
    return response;
}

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
             withHead(
                 partialAnswer(700000, RANGES_AND_TAG, 500000),
                 "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 700000-1999999/2000000\r\n" +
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
    for (const std::string& step : {"GET " + address() + ": HTTP 200, 700000 bytes in ",
                                    std::string("resuming at byte 700000 of 2000000, If-Range: \""),
                                    "GET " + address() + ": HTTP 206, 1300000 bytes in ",
                                    std::string("the package is whole: 2000000 bytes")}) {
        EXPECT_NE(std::string::npos, text.find(step)) << step << " in:\n" << text;
    }
}

TEST_F(Download, RedirectIsFollowedInTheSupportLog) {
    m_server.setScript({redirectTo("/files/online.dmg?token=s3cret"), ScriptedResponse::ok("x")});
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    run(address());
    closeSupportLog();
    const std::string text = readFile(log);
    EXPECT_NE(std::string::npos, text.find("GET " + address() + ": HTTP 302, 0 bytes in ")) << text;
    EXPECT_NE(std::string::npos, text.find(" s, redirected to /files/online.dmg?...\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("s3cret")) << text;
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

// Another address in the answer: the partial of the old one is not used.
TEST_F(AcrossRuns, PartialOfAnotherAddressIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(leaveAPartial());
    m_server.setScript({ScriptedResponse::ok(bytes(1000))});
    WorkerEvents events;
    runWorker(events, address("/other/online.dmg"), packagePath(), quickOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), events.sequence());
    EXPECT_EQ(bytes(1000), readFile(packagePath()));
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
    const size_t offset = std::strtoul(lines[1].c_str() + rangeStart.size(), nullptr, 10);
    EXPECT_GT(offset, 699000u);
    EXPECT_LT(offset, 700000u);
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

TEST(ResumptionBudget, PausesGrowWhileNothingComesAndStartOverWhenBytesDo) {
    ResumptionBudget budget(1000000, std::chrono::minutes(5), 1024);
    budget.attempted(700000, true);  // the first request, cut
    std::vector<unsigned long> pauses;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_TRUE(budget.allowsAnother()) << "attempt " << attempt;
        pauses.push_back(budget.nextPauseMicroseconds());
        budget.attempted(700000, false);  // no connection: an outage
    }
    EXPECT_EQ((std::vector<unsigned long>{1000000, 2000000, 4000000, 8000000, 10000000, 10000000,
                                          10000000, 10000000}),
              pauses);
    budget.attempted(900000, true);  // bytes again
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds());
    for (int fruitless = 0; fruitless < MOST_FRUITLESS_RESUMPTIONS; ++fruitless) {
        EXPECT_TRUE(budget.allowsAnother());
        EXPECT_EQ("", budget.exhaustion());
        budget.attempted(900000 + 200 * fruitless, true);  // answered, a trickle: no progress
    }
    EXPECT_FALSE(budget.allowsAnother());
    EXPECT_EQ("5 answers in a row without progress", budget.exhaustion());
}

// A wait that the server asked for is kept, up to a minute; a longer one or
// none leaves the budget's own pause.
TEST(ResumptionBudget, HonoursARetryAfterOfAtMostAMinute) {
    ResumptionBudget budget(1000000, std::chrono::minutes(5), 1024);
    budget.attempted(700000, true);
    EXPECT_EQ(7000000u, budget.nextPauseMicroseconds(7));
    EXPECT_EQ(60000000u, budget.nextPauseMicroseconds(60));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(61));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(0));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(-1));
}

// Time without progress ends it however often the connection comes back.
TEST(ResumptionBudget, TimeWithoutProgressEndsIt) {
    ResumptionBudget budget(1000, std::chrono::milliseconds(200), 1024);
    budget.attempted(10, true);  // a trickle, no progress since the start
    EXPECT_TRUE(budget.allowsAnother());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (budget.allowsAnother() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        budget.attempted(10, false);  // an outage
    }
    EXPECT_EQ("no progress for 200 ms", budget.exhaustion());
}

struct RedirectCase {
    const char* name;
    // The script for a server at "http://host:port" (its argument).
    std::function<std::vector<ScriptedResponse>(const std::string& origin)> script;
    std::vector<std::string> targets;  // the request target of each request, in order
    bool downloaded;                   // the package arrived, else the error alone
};

const std::string PACKAGE = bytes(1000);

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
    m_server.setScript(GetParam().script("http://" + m_server.hostAndPort()));
    run(address());
    if (GetParam().downloaded) {
        EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
        EXPECT_EQ(PACKAGE, readFile(packagePath()));
    } else {
        EXPECT_EQ(Sequence{ERROR_EVENT}, m_events.sequence());
        EXPECT_FALSE(pathExists(packagePath()));
    }
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(GetParam().targets.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(exactRequest(GetParam().targets[i], m_server.hostAndPort()), requests[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Redirect, ::testing::ValuesIn(REDIRECT_CASES),
                         [](const ::testing::TestParamInfo<RedirectCase>& info) {
                             return std::string(info.param.name);
                         });

// The package is a 200's body: any other first answer (a part of a file, a
// redirect that is not followed, an answer without status line) is none.
TEST_F(Download, FirstAnswerOtherThanA200IsNoPackage) {
    ScriptedResponse firstPart = ScriptedResponse::status(206, "Partial Content", bytes(10000));
    firstPart.head += "Content-Range: bytes 0-9999/300000\r\n";
    ScriptedResponse withoutStatusLine;
    withoutStatusLine.head = "";
    withoutStatusLine.headEnds = false;
    withoutStatusLine.body = bytes(1000);
    for (const ScriptedResponse& answer :
         {redirectTo("/elsewhere", 300), redirectTo("/elsewhere", 305),
          redirectTo("/elsewhere", 201), ScriptedResponse::status(302, "Found", bytes(1234)),
          ScriptedResponse::status(204, "No Content"), firstPart, withoutStatusLine}) {
        clearDownloads();
        m_server.setScript({answer});
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), quickOptions()));
        EXPECT_EQ(Sequence{ERROR_EVENT}, events.sequence()) << answer.head;
        EXPECT_FALSE(pathExists(packagePath())) << answer.head;
        // The cause names the address that answered so.
        EXPECT_NE(std::string::npos,
                  events.outcome().reason.find(address() + ": the first answer is HTTP"))
            << events.outcome().reason;
    }
}

// Chunks beside a Content-Length: the library reads the chunks and enforces
// no length, so none is announced (and such a file is never opened as whole).
TEST_F(Download, LengthBesideChunksIsNoAnnouncedSize) {
    const std::string sent = bytes(5000000);
    ScriptedResponse chunked;
    chunked.head = "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\nTransfer-Encoding: chunked\r\n";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", sent.size());
    chunked.body = std::string(size) + "\r\n" + sent + "\r\n0\r\n\r\n";
    m_server.setScript({chunked});
    run(address());
    ASSERT_FALSE(m_events.sequence().empty());
    EXPECT_EQ("SIZE:-1", m_events.sequence().front());
}

// An answer that gives its length twice, differently, is no answer.
TEST_F(Download, TwoDifferentLengthsAreNoAnswer) {
    ScriptedResponse twice = ScriptedResponse::ok(bytes(4000), false);
    twice.head += "Content-Length: 3000\r\nContent-Length: 4000\r\n";
    m_server.setScript({twice});
    run(address());
    EXPECT_EQ(Sequence{ERROR_EVENT}, m_events.sequence());
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST_F(Download, RequestIsExact) {
    m_server.setScript({ScriptedResponse::ok("x")});
    run(address("/files/online.dmg?v=2&o=mac"));
    ASSERT_EQ(1u, m_server.requests().size());
    EXPECT_EQ(
        "GET /files/online.dmg?v=2&o=mac HTTP/1.0\r\n"
        "Host: " +
            m_server.hostAndPort() +
            "\r\n"
            "User-Agent: wxWidgets 2.x\r\n"
            "\r\n",
        m_server.requests()[0]);
}

TEST_F(Download, ChunkedAnswerIsDecodedAndAnnouncedOnce) {
    ScriptedResponse chunked;
    chunked.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    chunked.body = "7\r\npackage\r\n0\r\nX-Trailer: a\r\n\r\n";
    m_server.setScript({chunked});
    DownloadOptions options = quickOptions();
    options.chunkBytes = 7;  // "package" fills one pass exactly; its framing would not
    run(address(), packagePath(), options);
    EXPECT_EQ((Sequence{"SIZE:-1", "DOWNLOAD:7", INCOMPLETE}), m_events.sequence());
    EXPECT_FALSE(pathExists(receivedFile())) << "no length, no record: nothing stays";
}

TEST_F(Download, PackageFileIsTheUsersAlone) {
    m_server.setScript({ScriptedResponse::ok("x")});
    run(address());
    struct stat info;
    ASSERT_EQ(0, ::lstat(packagePath().c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 0777);
}

TEST_F(Download, FailedRequestsPostTheErrorAlone) {
    for (const ScriptedResponse& answer :
         {ScriptedResponse::status(404, "Not Found", "x"),
          ScriptedResponse::status(500, "Internal Server Error", "x"),
          ScriptedResponse::endlessStatusLine(), ScriptedResponse::endlessHeaderLine(),
          ScriptedResponse::everMoreHeaders(),
          // A header line every 300 ms: never a stall, but the head takes too long.
          ScriptedResponse::unending(
              "HTTP/1.0 200 OK\r\n",
              [](std::size_t piece) { return "X-Slow-" + std::to_string(piece) + ": a\r\n"; },
              300)}) {
        m_server.setScript({answer});
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), quickOptions()));
        EXPECT_EQ(Sequence{ERROR_EVENT}, events.sequence()) << answer.head;
        // The text for the user, as the event's string, beside the verdict.
        EXPECT_EQ(DOWNLOAD_ERROR_TEXT, events.lastText());
        EXPECT_FALSE(pathExists(packagePath()));
    }
}

TEST_F(Download, ServerThatNeverAnswersPostsTheErrorAlone) {
    m_server.setScript({ScriptedResponse::silence()});
    run(address());
    EXPECT_EQ(Sequence{ERROR_EVENT}, m_events.sequence());
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST_F(Download, UnreachableServersPostTheErrorAlone) {
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(refusedPort()) + "/online.dmg",
          std::string("http://no-such-host.invalid/online.dmg")}) {
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, url, packagePath(), quickOptions()));
        EXPECT_EQ(Sequence{ERROR_EVENT}, events.sequence()) << url;
        EXPECT_FALSE(pathExists(packagePath()));
    }
}

TEST_F(Download, RejectedAddressesPostEndAloneWithoutARequest) {
    m_server.setScript({ScriptedResponse::ok("x")});
    const std::string server = m_server.hostAndPort();
    for (const std::string& url :
         {"gopher://" + server + "/online.dmg", "ftp://" + server + "/online.dmg",
          std::string("http:///online.dmg"), std::string("online.dmg"), std::string(""),
          "http://" + server + "/online.dmg\r\nX-Injected: 1", "http://" + server + "/on line.dmg",
          "HTTP://" + server + "/online.dmg", "HTTPS://" + server + "/online.dmg",
          "http:/" + server + "/online.dmg", "http://user:secret@" + server + "/online.dmg",
          // The path must end as the package's name does, not its query or fragment.
          "http://" + server + "/notes.txt?x=.dmg", "http://" + server + "/notes.txt#.dmg",
          "http://" + server + "/setup.exe", "http://" + server + "/online.dmg/"}) {
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, url, packagePath(), quickOptions()));
        EXPECT_EQ(Sequence{INCOMPLETE}, events.sequence()) << url;
    }
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(pathExists(packagePath()));
}

// Nothing can be created at the package path: the size, then the saved-to
// message; nothing that stood there is followed, written into or removed.
TEST_F(Download, PackageThatCannotBeCreatedGivesTheSavedToMessage) {
    m_server.setScript({ScriptedResponse::ok(bytes(1000))});
    const std::string path = m_temp.file("missing/online.dmg");
    WorkerEvents events;
    ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), path, quickOptions()));
    EXPECT_EQ((Sequence{"SIZE:1000", saveFailedEvent(path)}), events.sequence());
    EXPECT_FALSE(pathExists(path));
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

// A server that sends a file of '#' slowly, piece by piece, with a pause
// before each: the whole file to a plain request, the rest to a range request.
void serveSlowly(ScriptedHttpServer& server, std::size_t size, std::size_t pieceBytes,
                 int pauseMs) {
    server.setHandler([=](const std::string& request) {
        const std::size_t range = request.find("Range: bytes=");
        const std::size_t from = range == std::string::npos
                                     ? 0
                                     : std::strtoul(request.c_str() + range + 13, nullptr, 10);
        std::string head = from == 0 ? "HTTP/1.0 200 OK\r\n"
                                     : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                           std::to_string(from) + "-" + std::to_string(size - 1) +
                                           "/" + std::to_string(size) + "\r\n";
        head += "Content-Length: " + std::to_string(size - from) + "\r\n" + RANGES_AND_TAG + "\r\n";
        const std::size_t pieces = (size - from + pieceBytes - 1) / pieceBytes;
        return ScriptedResponse::unending(
            head,
            [=](std::size_t piece) {
                return piece < pieces ? std::string(pieceBytes, '#') : std::string();
            },
            pauseMs);
    });
}

// Progress, not a byte now and then, keeps a download alive: a trickle is a
// stall, resumed as one, and ends the run once no progress came for the
// time allowed; what came stays for the next run.
TEST_F(Download, TrickleEndsWithThePartialKept) {
    serveSlowly(m_server, 100000, 1, 20);  // fifty bytes a second
    DownloadOptions options = quickOptions();
    options.http.limits.stall = std::chrono::seconds(30);
    options.http.limits.leastProgressTime = std::chrono::milliseconds(500);  // < 1024 bytes in it
    options.mostTimeWithoutProgress = std::chrono::seconds(1);
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    run(address(), packagePath(), options);
    closeSupportLog();
    EXPECT_EQ((Sequence{"SIZE:100000", INCOMPLETE}), m_events.sequence());
    EXPECT_GE(m_server.requests().size(), 2u) << "a trickle is resumed as a stall is";
    EXPECT_GT(readFile(partialPath()).size(), 0u);
    EXPECT_TRUE(pathExists(recordPath()));
    const std::string text = readFile(log);
    EXPECT_NE(std::string::npos, text.find("cut short: fewer than 1024 bytes in 500 ms")) << text;
    EXPECT_NE(std::string::npos, text.find("the transfer is not resumed: no progress for 1 s"))
        << text;
}

// A slow link that makes progress finishes: 1 KiB every half second against a
// bound of 1 KiB in one.
TEST_F(Download, SlowLinkThatMakesProgressFinishes) {
    serveSlowly(m_server, 4096, 1024, 500);
    DownloadOptions options = quickOptions();
    options.http.limits.leastProgressTime = std::chrono::seconds(1);
    run(address(), packagePath(), options);
    EXPECT_EQ((Sequence{"SIZE:4096", WHOLE}), m_events.sequence());
    EXPECT_EQ(1u, m_server.requests().size());
}

// Whatever stands where the partial goes, without a record of the user's, is
// removed (a link itself, never its target) and never written through.
TEST_F(Download, WhatStandsAtThePartialsPathIsRemovedNotUsed) {
    const std::string target = m_temp.file("target");
    writeFile(target, "someone else's file");
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] { EXPECT_EQ(0, ::symlink(target.c_str(), partialPath().c_str())); }},
        {"file without a record", [&] { writeFile(partialPath(), "planted"); }},
        {"record and a link",
         [&] {
             EXPECT_EQ(0, ::symlink(target.c_str(), partialPath().c_str()));
             writeFile(recordPath(), "corvane-online-installer partial 1\n" + address() + "\n" +
                                         address() + "\n\"tag\"\n1000\n");
         }},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({ScriptedResponse::ok(bytes(1000))});
        c.plant();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), quickOptions()));
        EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), events.sequence()) << c.name;
        EXPECT_EQ(bytes(1000), readFile(packagePath())) << c.name;
        EXPECT_FALSE(pathExists(partialPath())) << c.name;
    }
    EXPECT_EQ("someone else's file", readFile(target));
}

TEST_F(Download, TotalNeverPassesTheLargestPayload) {
    ScriptedResponse answer = ScriptedResponse::ok(bytes(1048576));
    answer.head += RANGES_AND_TAG;  // a record, so that the partial stays to be read
    m_server.setScript({answer});
    DownloadOptions options = quickOptions();
    options.maxTotalBytes = 700000;
    run(address(), packagePath(), options);
    EXPECT_EQ((Sequence{"SIZE:1048576", "DOWNLOAD:524288", INCOMPLETE}), m_events.sequence());
    const std::string content = readFile(receivedFile());
    EXPECT_EQ(700000u, content.size());
    EXPECT_TRUE(content == bytes(700000)) << "the file differs from what was sent";
}

TEST_F(Download, SizeBeyondWhatACountCarriesStopsAtOnce) {
    ScriptedResponse huge =
        ScriptedResponse::unending("HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\n",
                                   [](std::size_t) { return std::string(65536, 'x'); });
    m_server.setScript({huge});
    run(address());
    EXPECT_EQ((Sequence{"SIZE:-1", INCOMPLETE}), m_events.sequence());
    EXPECT_FALSE(pathExists(packagePath()));
}

TEST(AnnouncedSize, FitsASigned32BitPayloadOrIsUnknown) {
    const struct {
        std::int64_t length;
        int size;
        bool oversized;
    } cases[] = {{-1, -1, false},           {0, 0, false},
                 {1048576, 1048576, false}, {2147483647, 2147483647, false},
                 {2147483648, -1, true},    {3000000000, -1, true},
                 {INT64_MAX, -1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.size, announcedSize(c.length)) << c.length;
        EXPECT_EQ(c.oversized, isOversizedLength(c.length)) << c.length;
    }
}

TEST_F(Download, SlowPackageHasNoTotalTimeLimit) {
    // A byte every 100 ms for about 1.4 s: never a stall of 2 s, and longer
    // than the time limit of a text exchange.
    const std::string content = bytes(14);
    ScriptedResponse slow = ScriptedResponse::unending(
        "HTTP/1.0 200 OK\r\nContent-Length: 14\r\n\r\n",
        [content](std::size_t piece) { return content.substr(piece, 1); }, 100);
    m_server.setScript({slow});
    DownloadOptions options = quickOptions();
    options.http.limits.textExchange = std::chrono::milliseconds(500);
    run(address(), packagePath(), options);
    EXPECT_EQ((Sequence{"SIZE:14", WHOLE}), m_events.sequence());
    EXPECT_EQ(content, readFile(packagePath()));
}

TEST_F(Download, EveryPassPausesOnceAndTheLastPassToo) {
    // N bytes take floor(N / chunk) + 1 passes, each with its pause.
    const struct {
        size_t bytes;
        size_t passes;
    } cases[] = {{0, 1}, {524288, 2}, {1048576, 3}, {1000000, 2}};
    for (const auto& c : cases) {
        m_server.setScript({ScriptedResponse::ok(bytes(c.bytes))});
        DownloadOptions options = quickOptions();
        options.pauseMicroseconds = 400000;
        std::vector<unsigned long> pauses;  // the worker's, read after its last event
        options.pause = [&pauses](unsigned long microseconds) { pauses.push_back(microseconds); };
        clearDownloads();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        EXPECT_EQ(std::vector<unsigned long>(c.passes, 400000), pauses) << c.bytes << " bytes";
    }
}

// A whole answer of body whose connection closes ten bytes before its end.
ScriptedResponse cutShortOf(const std::string& body) {
    ScriptedResponse cut = ScriptedResponse::ok(body);
    cut.sendOnly = body.size() - 10;
    return cut;
}

// A worker with the build's public key: the package is checked against the
// signature beside it before the end is posted.
class DownloadSigned : public Download {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_key.made()) << "minisign could not make a key pair";
        ASSERT_EQ(0, ::mkdir(m_temp.file("signing").c_str(), 0700));
    }

    // The ".minisig" file of content signed under a file name, as "minisign
    // -S" writes it.
    std::string signatureOf(const std::string& content,
                            const std::string& name = "online.dmg") const {
        const std::string file = m_temp.file("signing/" + name);
        writeFile(file, content);
        EXPECT_TRUE(m_key.sign(file, file + ".minisig"));
        return readFile(file + ".minisig");
    }
    DownloadOptions signedOptions() const {
        DownloadOptions options = quickOptions();
        options.publicKey = m_key.publicKeyLine();
        return options;
    }

    MinisignKey m_key{m_temp.path(), "release"};
};

const std::string NOT_VERIFIED_EVENT = "END:not-verified";
const std::string NEEDS_NEWER_INSTALLER_EVENT = "END:needs-newer-installer";

TEST_F(DownloadSigned, VerifiedPackageEndsAsBeforeAfterOneMoreRequest) {
    m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signatureOf(PACKAGE))});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    EXPECT_EQ(PACKAGE, readFile(packagePath()));
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests[1]);
}

TEST_F(DownloadSigned, SignatureIsRedirectedAsThePackageIs) {
    ScriptedResponse moved = redirectTo("/cdn/online.dmg.minisig");
    m_server.setScript(
        {ScriptedResponse::ok(PACKAGE), moved, ScriptedResponse::ok(signatureOf(PACKAGE))});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(exactRequest("/cdn/online.dmg.minisig", m_server.hostAndPort()), requests[2]);
}

TEST_F(DownloadSigned, PackageThatDoesNotVerifyIsRemoved) {
    const std::string signature = signatureOf(PACKAGE);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
    } cases[] = {
        {"other content",
         {ScriptedResponse::ok(bytes(999) + "!"), ScriptedResponse::ok(signature)}},
        {"no signature",
         {ScriptedResponse::ok(PACKAGE), ScriptedResponse::status(404, "Not Found")}},
        {"signature cut short", {ScriptedResponse::ok(PACKAGE), cutShortOf(signature)}},
        {"signature stalls", {ScriptedResponse::ok(PACKAGE), ScriptedResponse::silence()}},
    };
    DownloadOptions options = signedOptions();
    options.mostTimeWithoutProgress = std::chrono::seconds(1);  // the stalled one tried again
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", NOT_VERIFIED_EVENT}), events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_FALSE(pathExists(partialPath())) << c.name << ": no record, no later run";
    }
}

// A signature that does not come whole says nothing against the package: it
// is tried again within the run, and where it still does not come, the whole
// package stays with its record; the next run fetches only the signature.
TEST_F(DownloadSigned, SignatureThatDoesNotComeKeepsTheWholePackage) {
    ScriptedResponse tagged = ScriptedResponse::ok(PACKAGE);
    tagged.head += RANGES_AND_TAG;
    const std::string signature = signatureOf(PACKAGE);
    const ScriptedResponse cut = cutShortOf(signature);
    DownloadOptions options = signedOptions();
    options.mostTimeWithoutProgress = std::chrono::seconds(1);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
    } cases[] = {
        {"missing", {tagged, ScriptedResponse::status(404, "Not Found")}},
        {"cut short", {tagged, cut}},
        {"stalls", {tagged, ScriptedResponse::silence()}},
        {"gateway error", {tagged, ScriptedResponse::status(503, "Service Unavailable")}},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        WorkerEvents first;
        ASSERT_NO_FATAL_FAILURE(runWorker(first, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", INCOMPLETE}), first.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_EQ(PACKAGE, readFile(partialPath())) << c.name;
        ASSERT_TRUE(pathExists(recordPath())) << c.name;
        const size_t before = m_server.requests().size();
        m_server.setScript({ScriptedResponse::ok(signature)});
        WorkerEvents second;
        ASSERT_NO_FATAL_FAILURE(runWorker(second, address(), packagePath(), options));
        EXPECT_EQ((Sequence{"SIZE:1000", "DOWNLOAD:1000", WHOLE}), second.sequence()) << c.name;
        EXPECT_EQ(PACKAGE, readFile(packagePath())) << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + 1, requests.size()) << c.name << ": the signature alone";
        EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests.back());
    }
}

// Cut once, the signature is fetched again within the run.
TEST_F(DownloadSigned, CutSignatureIsFetchedAgain) {
    const std::string signature = signatureOf(PACKAGE);
    m_server.setScript(
        {ScriptedResponse::ok(PACKAGE), cutShortOf(signature), ScriptedResponse::ok(signature)});
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", WHOLE}), m_events.sequence());
    EXPECT_EQ(3u, m_server.requests().size());
}

// The signature names the file that the announced address names, decoded;
// where the package and its signature were redirected to does not count.
TEST_F(DownloadSigned, SignatureMustNameTheAnnouncedFile) {
    const struct {
        const char* name;
        const char* path;
        const char* signedAs;
        const char* redirectedTo;  // or null
        bool verified;
    } cases[] = {
        {"encoded name", "/files/online%20v2.1.dmg?v=2", "online v2.1.dmg", nullptr, true},
        {"redirected", "/online.dmg", "online.dmg", "/cdn/driver-2.1.dmg", true},
        {"named as redirected", "/online.dmg", "driver-2.1.dmg", "/cdn/driver-2.1.dmg", false},
        {"another name", "/online.dmg", "online-2.0.dmg", nullptr, false},
    };
    for (const auto& c : cases) {
        clearDownloads();
        const std::string signature = signatureOf(PACKAGE, c.signedAs);
        std::vector<ScriptedResponse> script;
        if (c.redirectedTo != nullptr) {
            script = {redirectTo(c.redirectedTo), ScriptedResponse::ok(PACKAGE),
                      redirectTo(std::string(c.redirectedTo) + ".minisig"),
                      ScriptedResponse::ok(signature)};
        } else {
            script = {ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signature)};
        }
        m_server.setScript(script);
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(c.path), packagePath(), signedOptions()));
        EXPECT_EQ((Sequence{"SIZE:1000", c.verified ? WHOLE : NOT_VERIFIED_EVENT}),
                  events.sequence())
            << c.name;
        EXPECT_EQ(c.verified, pathExists(packagePath())) << c.name;
    }
}

TEST_F(DownloadSigned, OldestSigningTimeIsABound) {
    const std::string signature = signatureOf(PACKAGE);  // signed now
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (const std::int64_t oldest : {now - 3600, now + 3600}) {
        clearDownloads();
        m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(signature)});
        DownloadOptions options = signedOptions();
        options.oldestPackageTimestamp = oldest;
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), options));
        const bool recentEnough = oldest < now;
        // Signed too early for this build: running it again cannot help.
        EXPECT_EQ((Sequence{"SIZE:1000", recentEnough ? WHOLE : NEEDS_NEWER_INSTALLER_EVENT}),
                  events.sequence());
        EXPECT_EQ(recentEnough, pathExists(packagePath()));
    }
}

// What this build can never accept (another key, a package older than it
// accepts) says that a newer installer is needed; any other refusal is a
// package that did not verify, which running again may mend.
TEST_F(DownloadSigned, RefusalsThatRunningAgainCannotMendAreToldApart) {
    const MinisignKey stranger{m_temp.path(), "stranger"};
    ASSERT_TRUE(stranger.made());
    const std::string file = m_temp.file("signing/online.dmg");
    writeFile(file, PACKAGE);
    ASSERT_TRUE(stranger.sign(file, file + ".stranger"));
    const struct {
        const char* name;
        std::string signature;
        std::string event;
    } cases[] = {
        {"another key", readFile(file + ".stranger"), NEEDS_NEWER_INSTALLER_EVENT},
        {"another file", signatureOf(PACKAGE, "other.dmg"), NOT_VERIFIED_EVENT},
        {"the package changed", signatureOf(bytes(999) + "!"), NOT_VERIFIED_EVENT},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({ScriptedResponse::ok(PACKAGE), ScriptedResponse::ok(c.signature)});
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        EXPECT_EQ((Sequence{"SIZE:1000", c.event}), events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
    }
}

// Nothing unverified stays behind in a signed build: an incomplete package is
// removed without a signature request, and the window finds none to open.
TEST_F(DownloadSigned, IncompletePackageIsRemoved) {
    const struct {
        const char* name;
        ScriptedResponse answer;
        Sequence events;
    } cases[] = {
        {"cut short",
         cutShort(1000000, 600000, false),
         {"SIZE:1000000", "DOWNLOAD:524288", INCOMPLETE}},
        {"size unknown", ScriptedResponse::ok(PACKAGE, false), {"SIZE:-1", INCOMPLETE}},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({c.answer, ScriptedResponse::ok(signatureOf(PACKAGE))});
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        EXPECT_EQ(c.events, events.sequence()) << c.name;
        EXPECT_FALSE(pathExists(packagePath())) << c.name;
        EXPECT_EQ(before + 1, m_server.requests().size()) << c.name;
    }
}

// The signature is checked over the whole resumed file: the rest of another
// file under the same validator is caught there, and the package removed.
TEST_F(DownloadSigned, ResumedPackageIsVerifiedWhole) {
    const std::string signature = signatureOf(RANGED_PACKAGE);
    ScriptedResponse otherRest = partialAnswer(700000);
    otherRest.body[1000] ^= 1;
    const struct {
        const char* name;
        ScriptedResponse rest;
        bool verified;
    } cases[] = {{"the package's rest", partialAnswer(700000), true},
                 {"another file's rest", otherRest, false}};
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(
            {rangedAnswer(RANGES_AND_TAG, 700000), c.rest, ScriptedResponse::ok(signature)});
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), signedOptions()));
        Sequence expected(RANGED_EVENTS.begin(), RANGED_EVENTS.end() - 1);
        expected.push_back(c.verified ? WHOLE : NOT_VERIFIED_EVENT);
        EXPECT_EQ(expected, events.sequence()) << c.name;
        EXPECT_EQ(c.verified, pathExists(packagePath())) << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + 3, requests.size()) << c.name;
        EXPECT_EQ(exactRequest("/online.dmg.minisig", m_server.hostAndPort()), requests.back());
    }
}

// Another file put at the path while the signature is fetched is neither
// handed on nor removed: what was verified is the file that was written.
TEST_F(DownloadSigned, FileSwappedInBeforeTheCheckIsNotHandedOn) {
    const std::string signature = signatureOf(PACKAGE);
    const std::string swapped = m_temp.file("swapped");
    m_server.setHandler([&](const std::string& request) {
        if (request.find(".minisig") == std::string::npos) {
            return ScriptedResponse::ok(PACKAGE);
        }
        writeFile(swapped, PACKAGE);
        ::rename(swapped.c_str(), partialPath().c_str());
        return ScriptedResponse::ok(signature);
    });
    run(address(), packagePath(), signedOptions());
    EXPECT_EQ((Sequence{"SIZE:1000", NOT_VERIFIED_EVENT}), m_events.sequence());
    EXPECT_TRUE(pathExists(partialPath())) << "what was swapped in is left alone";
    EXPECT_FALSE(pathExists(packagePath())) << "and never takes the package's name";
}

// Package and signature over TLS: a relay with a certificate of the test
// authority in front of the scripted server, whose answers it carries.
class DownloadOverTls : public DownloadSigned {
protected:
    void SetUp() override {
        DownloadSigned::SetUp();
        ASSERT_TRUE(m_certificates.made()) << "openssl could not make the certificates";
        m_relay = std::make_unique<TlsRelay>(m_certificates, "server", m_server.port(),
                                             m_temp.file("relay.port"));
        ASSERT_TRUE(m_relay->started());
    }
    // Over TLS, trusting the test authority alone.
    DownloadOptions tlsOptions(DownloadOptions options) const {
        options.http.caBundle = readFile(m_certificates.authority());
        return options;
    }

    std::string tlsAddress(const std::string& path) const {
        return "https://" + m_relay->hostAndPort() + path;
    }

    TestCertificates m_certificates{m_temp};
    std::unique_ptr<TlsRelay> m_relay;
};

// An address reached over https is never left for plain http: neither the
// package nor its signature may be sent there.
TEST_F(DownloadOverTls, RedirectFromHttpsToHttpIsRefused) {
    const std::string plain = address("/cdn/online.dmg");
    const std::string signature = signatureOf(PACKAGE);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
        bool isSigned;
        Sequence events;
        size_t requests;
    } cases[] = {
        {"package to https",
         {redirectTo(tlsAddress("/cdn/online.dmg")), ScriptedResponse::ok(PACKAGE)},
         false,
         {"SIZE:1000", WHOLE},
         2},
        {"package to http",
         {redirectTo(plain), ScriptedResponse::ok(PACKAGE)},
         false,
         {ERROR_EVENT},
         1},
        {"signature to http",
         {ScriptedResponse::ok(PACKAGE), redirectTo(plain + ".minisig"),
          ScriptedResponse::ok(signature)},
         true,
         {"SIZE:1000", NOT_VERIFIED_EVENT},
         2},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(
            runWorker(events, tlsAddress("/online.dmg"), packagePath(),
                      tlsOptions(c.isSigned ? signedOptions() : quickOptions())));
        EXPECT_EQ(c.events, events.sequence()) << c.name;
        EXPECT_EQ(c.requests, m_server.requests().size() - before) << c.name;
        EXPECT_EQ(c.events.back() == WHOLE, pathExists(packagePath())) << c.name;
    }
}

// A cut over https is resumed over https, the request form the same inside TLS.
TEST_F(DownloadOverTls, CutTransferIsResumedOverTls) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), partialAnswer(700000)});
    run(tlsAddress("/online.dmg"), packagePath(), tlsOptions(quickOptions()));
    EXPECT_EQ(RANGED_EVENTS, m_events.sequence());
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> requests = m_server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_relay->hostAndPort(), rangeLines(700000)),
              requests[1]);
}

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
