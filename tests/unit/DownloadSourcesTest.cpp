// A package of several sources (the answer's address and its mirrors): each
// tried in turn when one fails, and what one left continued at the next
// where that is safe.
#include "DownloadWorkerSupport.h"

#include "SupportLog.h"

namespace {

// The server's trouble, answered to every request after the first.
const ScriptedResponse OUTAGE = ScriptedResponse::status(503, "Service Unavailable");

class DownloadSources : public Download {
protected:
    // The mirror's address of the package: the same file name.
    std::string mirrorAddress() const { return "http://" + m_mirror.hostAndPort() + "/online.dmg"; }
    // Quick to leave a source that brings nothing.
    DownloadOptions sourceOptions(std::vector<std::string> mirrors) const {
        DownloadOptions options = quickOptions();
        options.mostTimeWithoutProgress = std::chrono::seconds(1);
        options.mirrors = std::move(mirrors);
        return options;
    }
    // Runs a worker with the support log kept: its text.
    std::string runLogged(WorkerEvents& events, const std::string& url,
                          const DownloadOptions& options) {
        const std::string log = m_temp.file("support.log");
        EXPECT_TRUE(openSupportLog(log));
        runWorker(events, url, packagePath(), options);
        closeSupportLog();
        return readFile(log);
    }

    ScriptedHttpServer m_mirror;
};

// The first source fails at the start (no connection, a refusal): the mirror
// serves the whole package, and the log says which source failed and which one
// served.
TEST_F(DownloadSources, MirrorServesWhenTheFirstSourceFailsAtTheStart) {
    const std::string down = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/online.dmg";
    const struct {
        const char* name;
        std::string first;
        std::vector<ScriptedResponse> script;
    } cases[] = {
        {"unreachable", down, {}},
        {"refusing", address(), {ScriptedResponse::status(404, "Not Found")}},
    };
    for (const auto& c : cases) {
        clearDownloads();
        m_server.setScript(c.script);
        m_mirror.setScript({ScriptedResponse::ok(RANGED_PACKAGE)});
        WorkerEvents events;
        const std::string log = runLogged(events, c.first, sourceOptions({mirrorAddress()}));
        EXPECT_EQ(WHOLE, events.sequence().back()) << c.name;
        EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << c.name;
        EXPECT_NE(std::string::npos, log.find("the package source http://")) << log;
        EXPECT_NE(std::string::npos,
                  log.find("the package came from source 2 of 2, " + mirrorAddress()))
            << log;
    }
}

// Cut in the middle, the first source then refuses every connection for
// longer than a source is given: the mirror is asked for the rest alone,
// held to the partial's validator, which the mirror's copy carries.
TEST_F(DownloadSources, MirrorContinuesWhatTheFirstSourceLeft) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), OUTAGE});
    m_mirror.setScript({partialAnswer(700000)});
    WorkerEvents events;
    const std::string log = runLogged(events, address(), sourceOptions({mirrorAddress()}));
    EXPECT_EQ(WHOLE, events.sequence().back()) << log;
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE) << "the file differs from the package";
    const std::vector<std::string> asked = m_mirror.requests();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(exactRangeRequest("/online.dmg", m_mirror.hostAndPort(), rangeLines(700000)),
              asked[0]);
}

// A mirror whose copy is another file (another validator) answers the range
// request with its whole file, which is taken afresh: no two files joined.
TEST_F(DownloadSources, MirrorWithAnotherValidatorIsFetchedWhole) {
    m_server.setScript({rangedAnswer(RANGES_AND_TAG, 700000), OUTAGE});
    ScriptedResponse whole = ScriptedResponse::ok(RANGED_PACKAGE);
    whole.head += "ETag: \"another\"\r\n";
    m_mirror.setScript({whole});
    WorkerEvents events;
    const std::string log = runLogged(events, address(), sourceOptions({mirrorAddress()}));
    EXPECT_EQ(WHOLE, events.sequence().back()) << log;
    EXPECT_TRUE(readFile(packagePath()) == RANGED_PACKAGE);
}

// Every source down: the run ends as with one, within the whole budget.
TEST_F(DownloadSources, EverySourceDownIsTheDownloadError) {
    const std::string down = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/online.dmg";
    run(down, packagePath(), sourceOptions({down}));
    EXPECT_EQ((Sequence{ERROR_EVENT}), m_events.sequence());
    EXPECT_FALSE(pathExists(packagePath()));
}

}  // namespace
