// The real installer against servers that never finish an answer: each run
// ends with its one message box and exit status 0, soon, and without growing.
#include "GuiTestSupport.h"
#include "HttpExchange.h"

#include <chrono>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

// The exchange that gets the hostile answer; the ones before it go well.
enum class Exchange { List, Query, Package };

struct HostileCase {
    const char* name;
    Exchange exchange;
    ScriptedResponse answer;
    std::map<std::string, std::string> environment;  // shorter limits of the test build
};

// Peak memory may exceed a normal run's by this much, at most.
constexpr long MEMORY_MARGIN_KIB = 100 * 1024;
// Every case ends within this time, start-up and message box included.
constexpr auto TIME_BOUND = std::chrono::seconds(20);

ScriptedResponse oversizedList() {
    // Cut to the limit, this list would name the Corvane.
    std::string list = std::string(CORVANE_LIST) + "#";
    list.resize(HttpLimits().maxTextBytes + 1, '#');
    return ScriptedResponse::ok(list);
}

// An update answer whose address never ends.
const char* const ANSWER_START = "HTTP/1.0 200 OK\r\n\r\nversion=2 url=|";

const HostileCase HOSTILE_CASES[] = {
    {"list_endless_status_line", Exchange::List, ScriptedResponse::endlessStatusLine(), {}},
    {"list_endless_header_line", Exchange::List, ScriptedResponse::endlessHeaderLine(), {}},
    {"list_ever_more_headers", Exchange::List, ScriptedResponse::everMoreHeaders(), {}},
    {"list_endless_body",
     Exchange::List,
     ScriptedResponse::endlessBody(std::string("HTTP/1.0 200 OK\r\n\r\n") + CORVANE_LIST + "#"),
     {}},
    {"list_oversized", Exchange::List, oversizedList(), {}},
    {"query_endless_header_line", Exchange::Query, ScriptedResponse::endlessHeaderLine(), {}},
    {"query_endless_body", Exchange::Query, ScriptedResponse::endlessBody(ANSWER_START), {}},
    {"query_drip_fed_body",
     Exchange::Query,
     ScriptedResponse::dripFedBody(ANSWER_START, 300),
     {{"OI_TEST_EXCHANGE_SECONDS", "3"}}},
    {"package_endless_status_line", Exchange::Package, ScriptedResponse::endlessStatusLine(), {}},
    {"package_endless_header_line", Exchange::Package, ScriptedResponse::endlessHeaderLine(), {}},
    {"package_ever_more_headers", Exchange::Package, ScriptedResponse::everMoreHeaders(), {}},
};

class HostileServer : public InstallerTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // The peak memory of a normal run that ends at its message box, measured once.
    long normalPeakKiB() {
        static long peak = -1;
        if (peak < 0) {
            m_server.setScript(
                {ScriptedResponse::ok(CORVANE_LIST), ScriptedResponse::ok("nothing new")});
            InstallerRun::Options run = options();
            run.measurePeakMemory = true;
            InstallerRun installer(run);
            EXPECT_TRUE(answer("Warning", "Return"));
            EXPECT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
            peak = installer.peakMemoryKiB();
        }
        return peak;
    }

    std::vector<ScriptedResponse> scriptFor(const HostileCase& hostile) const {
        const std::string address = "http://" + m_server.hostAndPort() + "/online.dmg";
        std::vector<ScriptedResponse> script = {
            ScriptedResponse::ok(CORVANE_LIST),
            ScriptedResponse::ok("version=2 url=|" + address + "|\n")};
        script.resize(static_cast<size_t>(hostile.exchange));
        script.push_back(hostile.answer);
        return script;
    }

    static std::string expectedMessage(Exchange exchange) {
        return exchange == Exchange::Package
                   ? shownMessage("Warning", WARNING_STYLE, DOWNLOAD_ERROR_TEXT)
                   : shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT);
    }
};

TEST_P(HostileServer, EndsWithItsOneMessageSoonAndWithoutGrowing) {
    const HostileCase& hostile = GetParam();
    const long normalPeak = normalPeakKiB();
    ASSERT_GT(normalPeak, 0);

    m_server.setScript(scriptFor(hostile));
    InstallerRun::Options run = options();
    run.measurePeakMemory = true;
    run.environment.insert(hostile.environment.begin(), hostile.environment.end());
    const Clock::time_point start = Clock::now();
    InstallerRun installer(run);
    ASSERT_TRUE(answer("Warning", "Return"));
    ASSERT_EQ(0, installer.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_LT(Clock::now() - start, TIME_BOUND);
    EXPECT_EQ(std::vector<std::string>{expectedMessage(hostile.exchange)}, installer.messages());
    EXPECT_LE(installer.peakMemoryKiB(), normalPeak + MEMORY_MARGIN_KIB)
        << "a normal run peaks at " << normalPeak << " KiB";
    EXPECT_EQ(std::string::npos, installer.standardError().find("Source ID"))
        << installer.standardError();
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileServer, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
