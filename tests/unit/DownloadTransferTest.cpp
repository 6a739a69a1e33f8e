// The worker's transfer of a package in passes: the events it posts, the
// bytes it writes, the answers it refuses and the bounds it keeps.
#include "DownloadWorkerSupport.h"

#include "ContentCoding.h"

namespace {

struct TransferCase {
    const char* name;
    ScriptedResponse response;
    Sequence events;
    size_t fileBytes;  // the first fileBytes of the body end up in the file
};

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
    // The judgement is told of once, after the last pass, with what was written.
    EXPECT_EQ(1, m_events.checkingCount());
    EXPECT_EQ(static_cast<int>(m_events.sequence().size()) - 1, m_events.checkedAfter());
    EXPECT_EQ(std::to_string(GetParam().fileBytes), m_events.checkedBytes());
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

// A 200 whose body comes coded so, with or without its (coded) length.
ScriptedResponse codedAnswer(const std::string& coding, const std::string& body, bool withLength) {
    ScriptedResponse answer = ScriptedResponse::ok(body, withLength);
    answer.head += "Content-Encoding: " + coding + "\r\n";
    return answer;
}

// A server may code the package although the request asks for no coding:
// the file holds the vendor's bytes, whole where every coded byte announced
// came; a coding that cannot be decoded saves nothing and is named.
TEST_F(Download, CodedPackageArrivesDecoded) {
    const std::string content = bytes(1000000);
    const struct {
        const char* name;
        ScriptedResponse answer;
        std::string last;
    } cases[] = {
        {"gzip", codedAnswer("gzip", coded(content, GZIP_FORM), true), WHOLE},
        {"x_gzip_in_capitals", codedAnswer("X-GZIP", coded(content, GZIP_FORM), true), WHOLE},
        {"deflate", codedAnswer("deflate", coded(content, ZLIB_FORM), true), WHOLE},
        {"gzip_without_length", codedAnswer("gzip", coded(content, GZIP_FORM), false), INCOMPLETE},
        {"gzip_that_is_not", codedAnswer("gzip", content, true), INCOMPLETE},
        {"compress", codedAnswer("compress", content, true), "END:undecodable-coding:compress"},
        {"gzip_then_unknown", codedAnswer("gzip, x-own", content, true),
         "END:undecodable-coding:gzip, x-own"},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript({c.answer});
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), quickOptions()));
        ASSERT_FALSE(events.sequence().empty()) << c.name;
        EXPECT_EQ("SIZE:-1", events.sequence().front()) << c.name;  // the package's size: unknown
        EXPECT_EQ(c.last, events.sequence().back()) << c.name;
        EXPECT_EQ(c.last == WHOLE, pathExists(packagePath())) << c.name;
        if (c.last == WHOLE) {
            EXPECT_TRUE(readFile(packagePath()) == content) << c.name;
        }
        EXPECT_FALSE(pathExists(partialPath())) << c.name;  // none can be continued
        // Asked once, as any package: no coding is asked for, no range after a cut.
        ASSERT_EQ(before + 1, m_server.requests().size()) << c.name;
        EXPECT_EQ(exactRequest("/online.dmg", m_server.hostAndPort()), m_server.requests().back());
    }
}

// No range continues a coded package: a cut fetches it afresh, whole, a few
// times in a run, each time as the first request.
TEST_F(Download, CutCodedPackageIsFetchedWholeAgain) {
    const std::string content = bytes(1000000);
    ScriptedResponse cut = codedAnswer("gzip", coded(content, GZIP_FORM), true);
    cut.sendOnly = cut.body.size() / 2;
    const ScriptedResponse whole = codedAnswer("gzip", coded(content, GZIP_FORM), true);
    const struct {
        const char* name;
        std::vector<ScriptedResponse> script;
        std::string last;
        size_t requests;
    } cases[] = {
        {"cut once", {cut, whole}, WHOLE, 2},
        {"cut every time", {cut}, INCOMPLETE, 3},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        const size_t before = m_server.requests().size();
        WorkerEvents events;
        const std::string log = m_temp.file("support.log");
        ASSERT_TRUE(openSupportLog(log));
        ASSERT_NO_FATAL_FAILURE(runWorker(events, address(), packagePath(), quickOptions()));
        closeSupportLog();
        EXPECT_EQ(c.last, events.sequence().back()) << c.name << readFile(log);
        EXPECT_EQ(c.last == WHOLE, pathExists(packagePath()) && readFile(packagePath()) == content)
            << c.name;
        const std::vector<std::string> requests = m_server.requests();
        ASSERT_EQ(before + c.requests, requests.size()) << c.name;
        for (size_t i = before; i < requests.size(); ++i)
            EXPECT_EQ(exactRequest("/online.dmg", m_server.hostAndPort()), requests[i]) << c.name;
    }
}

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
        EXPECT_EQ(0, events.checkingCount()) << answer.head;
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
        EXPECT_EQ(0, events.checkingCount()) << url;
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
        EXPECT_EQ(0, events.checkingCount()) << url;  // nothing was transferred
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

// A server that sends a file of '#' slowly, piece by piece, with a pause
// before each: the whole file to a plain request, the rest to a range request.
void serveSlowly(ScriptedHttpServer& server, std::size_t size, std::size_t pieceBytes,
                 int pauseMs) {
    server.setHandler([=](const std::string& request) {
        const std::size_t range = request.find("Range: bytes=");
        const std::size_t from = range == std::string::npos
                                     ? 0
                                     : std::strtoul(request.c_str() + range + 13, nullptr, 10);
        std::string head = range == std::string::npos
                               ? "HTTP/1.0 200 OK\r\n"
                               : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                     std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                                     std::to_string(size) + "\r\n";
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
    options.http.limits.leastProgressTime = std::chrono::milliseconds(500);  // < 512 bytes in it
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
    EXPECT_NE(
        std::string::npos,
        text.find("cut short: fewer than 512 bytes in 500 ms (less than 1024 bytes a second)"))
        << text;
    EXPECT_NE(std::string::npos, text.find("the transfer is not resumed: no progress for 1 s"))
        << text;
}

// A source that sends a little more than a kibibyte per connection, then
// nothing: each connection is a stall that brings less than the least pace
// over the time allowed, so five of them in a row end the run with the
// partial kept, however big the pieces it chose.
TEST_F(Download, SourceThatSendsALittlePerConnectionIsNoProgress) {
    const std::string content = bytes(1000000);
    // Each answer sends what was asked for up to 1,025 bytes more than the
    // answers before it sent, then nothing on an open connection.
    std::size_t sent = 0;
    m_server.setHandler([&content, &sent](const std::string& request) {
        const std::size_t range = request.find("Range: bytes=");
        const std::size_t from = range == std::string::npos
                                     ? 0
                                     : std::strtoul(request.c_str() + range + 13, nullptr, 10);
        sent += 1025;
        const std::string head =
            (range == std::string::npos ? std::string("HTTP/1.0 200 OK\r\n")
                                        : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                              std::to_string(from) + "-999999/1000000\r\n") +
            "Content-Length: " + std::to_string(1000000 - from) + "\r\nETag: \"v1\"\r\n\r\n";
        return ScriptedResponse::unending(
            head + content.substr(from, sent - from), [](std::size_t) { return std::string(); },
            50);
    });
    DownloadOptions options = quickOptions();
    options.http.limits.stall = std::chrono::milliseconds(300);
    // 10 KiB are progress: five connections of 1,025 bytes are not.
    options.http.limits.leastProgressTime = std::chrono::seconds(10);
    const std::string log = m_temp.file("support.log");
    ASSERT_TRUE(openSupportLog(log));
    run(address(), packagePath(), options);
    closeSupportLog();
    EXPECT_EQ((Sequence{"SIZE:1000000", INCOMPLETE}), m_events.sequence());
    EXPECT_EQ(5u, m_server.requests().size()) << "the first request and four resumptions";
    EXPECT_TRUE(readFile(partialPath()) == content.substr(0, 5 * 1025));
    EXPECT_TRUE(pathExists(recordPath()));
    EXPECT_NE(std::string::npos,
              readFile(log).find("the transfer is not resumed: 5 answers in a row without "
                                 "progress"))
        << readFile(log);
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

}  // namespace
