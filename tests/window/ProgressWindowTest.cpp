#include "BuildSettings.h"
#include "DownloadWorker.h"
#include "ProgressWindow.h"
#include "ScriptedHttpServer.h"
#include "TransferResumption.h"
#include "WorkerEvents.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The expected numbers fit shares of 62 and 25 percent with the fraction cut off: a panel of 403
// gives 249.86 and 100.75, hence 249 and 100. Rounding to the nearest would give 250 and 101.
TEST(ProgressRowWidths, AreTruncatedShareOfThePanelWidth) {
    const struct {
        int panel, gauge, label;
    } cases[] = {{403, 249, 100}, {500, 310, 125}, {0, 0, 0}, {1, 0, 0}, {399, 247, 99}};
    for (const auto& c : cases) {
        const ProgressRowWidths widths = progressRowWidths(c.panel);
        EXPECT_EQ(c.gauge, widths.gauge) << c.panel;
        EXPECT_EQ(c.label, widths.sizeLabel) << c.panel;
    }
}

// A real progress window; destroyed at the end of each test.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new OIFrame("/bin/true");
        m_gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", m_frame));
        m_panel = dynamic_cast<wxPanel*>(wxWindow::FindWindowByName("panel", m_frame));
        ASSERT_NE(nullptr, m_gauge);
        ASSERT_NE(nullptr, m_panel);
        for (wxWindow* child : m_panel->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                (text->GetName() == "statusLine" ? m_status
                 : text->GetLabel().empty()      ? m_sizeText
                                                 : m_message) = text;
            }
        }
        ASSERT_NE(nullptr, m_status);
        ASSERT_NE(nullptr, m_sizeText);
        ASSERT_NE(nullptr, m_message);
    }
    // Hands the window one worker event, as the main loop would.
    void deliver(int type, const char* payload) {
        wxCommandEvent event(type, 1);
        event.SetString(payload);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    void TearDown() override {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    OIFrame* m_frame = nullptr;
    wxGauge* m_gauge = nullptr;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_sizeText = nullptr;
    wxStaticText* m_message = nullptr;
    wxStaticText* m_status = nullptr;
};

TEST_F(ProgressWindow, IsBuiltHiddenWithItsTitleAndMessage) {
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_EQ("Corvane Driver Installer", m_frame->GetTitle());
    EXPECT_EQ("Downloading Corvane Driver (incl. 198 recognition languages)...",
              m_message->GetLabel());
    EXPECT_EQ(25, m_message->GetSize().GetHeight());
    // A range of 0 stands until a size event arrives.
    EXPECT_EQ(0, m_gauge->GetRange());
    EXPECT_EQ(0, m_gauge->GetValue());
    // Masks out the two flags, so the result is 0 only if neither resizing nor maximizing is
    // offered.
    EXPECT_EQ(0, m_frame->GetWindowStyleFlag() & (wxRESIZE_BORDER | wxMAXIMIZE_BOX));
    EXPECT_EQ(10, m_message->GetFont().GetPointSize());
    EXPECT_EQ(8, m_sizeText->GetFont().GetPointSize());
}

TEST_F(ProgressWindow, GaugeAndLabelShareTheMeasuredWidth) {
    const int gaugeWidth = m_gauge->GetSize().GetWidth();
    const int labelWidth = m_sizeText->GetSize().GetWidth();
    EXPECT_EQ(25, m_gauge->GetSize().GetHeight());
    EXPECT_EQ(25, m_sizeText->GetSize().GetHeight());
    // The message row is 20 pixels in from each side, so the panel that was
    // measured is its width plus 40; the widths follow from that width.
    const int measured = m_message->GetSize().GetWidth() + 40;
    EXPECT_EQ(progressRowWidths(measured).gauge, gaugeWidth);
    // The label takes its share, or what the widest of its texts needs.
    int widest = 0;
    for (const wxString& text : sizeLabelTexts()) {
        widest = std::max(widest, m_sizeText->GetTextExtent(text).GetWidth());
    }
    EXPECT_EQ(std::max(progressRowWidths(measured).sizeLabel, widest), labelWidth);
    EXPECT_GT(gaugeWidth, 0);
    // 20 pixels between the gauge and the label.
    EXPECT_EQ(m_gauge->GetRect().GetRight() + 1 + 20, m_sizeText->GetPosition().x);
}

// Showing the window must not invent progress: range, value and label stay as built until the
// worker reports.
TEST_F(ProgressWindow, StartShowsTheWindowWithAnEmptyLabel) {
    m_frame->OnStart();
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(m_panel->IsShown());
    EXPECT_EQ(0, m_gauge->GetRange());
    EXPECT_EQ(0, m_gauge->GetValue());
    EXPECT_EQ("", m_sizeText->GetLabel());
}

TEST_F(ProgressWindow, HideTwiceLeavesItHidden) {
    m_frame->OnHide();  // never shown: changes nothing the user sees
    EXPECT_FALSE(m_frame->IsShown());
    m_frame->OnStart();
    m_frame->OnHide();
    // A repeated hide has to be harmless, and the panel is hidden along with the frame.
    m_frame->OnHide();
    EXPECT_FALSE(m_frame->IsShown());
    EXPECT_FALSE(m_panel->IsShown());
}

}  // namespace

namespace {

// The whole payload must be one decimal int. A leading blank or sign is accepted, but anything
// after the digits is refused, so \"12 \" fails and \"0x10\" fails at the x. One above the largest
// int is refused and does not wrap.
TEST(PayloadNumber, FollowsTheBase10Rules) {
    const struct {
        const char* payload;
        bool parsed;
        int value;
    } cases[] = {{"0", true, 0},
                 {"1048576", true, 1048576},
                 {"-1", true, -1},
                 {" +42", true, 42},
                 {"2147483647", true, 2147483647},
                 {"-2147483648", true, INT32_MIN},
                 {"2147483648", false, 0},
                 {"", false, 0},
                 {"END", false, 0},
                 {"12abc", false, 0},
                 {"12 ", false, 0},
                 {"0x10", false, 0}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(c.parsed, parsePayloadNumber(c.payload, &value)) << '"' << c.payload << '"';
        // The number is compared only after a success; what a failed parse leaves in it is not
        // laid down here.
        if (c.parsed) {
            EXPECT_EQ(c.value, value) << c.payload;
        }
    }
}

// A megabyte here is 1048576 bytes, shown with one decimal: 1000000 bytes are 0.954 and print as
// 1.0. A total of -1 drops the second half of the label, while a total of 0 is printed like any
// other.
TEST(SizeLabel, UsesSinglePrecisionMegabytes) {
    EXPECT_EQ("0.5 / 1.0 MB", sizeLabel(524288, 1048576));
    EXPECT_EQ("0.5 / 1.0 MB", sizeLabel(524288, 1000000));  // 0.95 prints as 1.0
    EXPECT_EQ("0.5 MB", sizeLabel(524288, -1));             // the size is not known
    EXPECT_EQ("0.0 MB", sizeLabel(0, -1));
    EXPECT_EQ("0.5 / 0.0 MB", sizeLabel(524288, 0));
    // 26,266,829 becomes 26,266,828 in single precision: 25.0, not 25.1.
    EXPECT_EQ("25.0 / 100.0 MB", sizeLabel(26266829, 104857600));
    // The largest int becomes 2147483648 in single precision, which is exactly 2048 megabytes.
    EXPECT_EQ("2048.0 / 2048.0 MB", sizeLabel(2147483647, 2147483647));
}

// Gives each test a fresh folder, in which whole() records the identity of a file as it is at that
// moment. The test then changes what the path leads to and asks mayBeHandedOn() again with the old
// record.
class PackageHandOff : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void write(const std::string& name, const std::string& content) {
        FILE* file = std::fopen(path(name).c_str(), "wb");
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_NE(nullptr, file);
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    // The outcome that a worker gives a file it judged whole.
    PackageOutcome whole(const std::string& name) {
        PackageOutcome outcome;
        outcome.verdict = PackageVerdict::Whole;
        outcome.path = path(name);
        struct stat info;
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. lstat looks at the entry itself and does not follow a link.
        EXPECT_EQ(0, ::lstat(path(name).c_str(), &info));
        // Device and inode together identify a file whatever its name is, so they reveal a
        // replacement that kept the path.
        outcome.file.device = info.st_dev;
        outcome.file.inode = info.st_ino;
        return outcome;
    }
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/oi-hand-off-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
    }
    void TearDown() override {
        // With an error code passed in, a failed removal is ignored and does not throw out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string m_dir;
};

// Only the very file that the worker judged whole is handed on: not another
// verdict, not another file renamed over it, not a link put in its place.
TEST_F(PackageHandOff, OnlyTheFileThatWasJudgedWhole) {
    write("online.dmg", "package");
    const PackageOutcome judged = whole("online.dmg");
    EXPECT_TRUE(mayBeHandedOn(judged));
    for (const PackageVerdict other :
         {PackageVerdict::Incomplete, PackageVerdict::SaveFailed, PackageVerdict::NotVerified,
          PackageVerdict::NeedsNewerInstaller, PackageVerdict::OlderThanVerified,
          PackageVerdict::SignedAhead, PackageVerdict::DownloadFailed,
          PackageVerdict::UndecodableCoding}) {
        PackageOutcome outcome = judged;
        outcome.verdict = other;
        EXPECT_FALSE(mayBeHandedOn(outcome)) << static_cast<int>(other);
    }
    write("other", "package");
    ASSERT_EQ(0, ::rename(path("other").c_str(), path("online.dmg").c_str()));
    EXPECT_FALSE(mayBeHandedOn(judged)) << "another file renamed over it";
    const PackageOutcome second = whole("online.dmg");
    ASSERT_EQ(0, ::rename(path("online.dmg").c_str(), path("kept").c_str()));
    ASSERT_EQ(0, ::symlink(path("kept").c_str(), path("online.dmg").c_str()));
    EXPECT_FALSE(mayBeHandedOn(second)) << "a link to it in its place";
    ::unlink(path("online.dmg").c_str());
    EXPECT_FALSE(mayBeHandedOn(second)) << "nothing in its place";
}

// The window's handlers for size and progress, fed one event at a time.
struct ProgressStep {
    const int* type;
    const char* payload;
    const char* label;             // the size label afterwards
    bool panelShown;               // false once the completion step has run
    const char* status = nullptr;  // the status line afterwards, where it matters
};

struct ProgressCase {
    const char* name;
    std::vector<ProgressStep> steps;
};

const ProgressCase PROGRESS_CASES[] = {
    {"exact_two_passes",
     {{&WORKER_EVENT_SIZE, "1048576", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 1.0 MB", true},
      {&WORKER_EVENT_DOWNLOAD, "1048576", "1.0 / 1.0 MB", false},
      {&WORKER_EVENT_DOWNLOAD, "1048576", "1.0 / 1.0 MB", false}}},
    {"short_last_pass",
     {{&WORKER_EVENT_SIZE, "1000000", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 1.0 MB", true}}},
    {"unknown_size",
     {{&WORKER_EVENT_SIZE, "-1", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 MB", true},
      {&WORKER_EVENT_DOWNLOAD, "1048576", "1.0 MB", true}}},
    {"reconnecting",
     {{&WORKER_EVENT_SIZE, "2097152", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 2.0 MB", true},
      {&WORKER_EVENT_RECONNECTING, "", "0.5 / 2.0 MB", true, "Reconnecting..."},
      {&WORKER_EVENT_RECONNECTING, "", "0.5 / 2.0 MB", true, "Reconnecting..."},
      {&WORKER_EVENT_DOWNLOAD, "1048576", "1.0 / 2.0 MB", true}}},
    // The megabytes received stay in sight through the outage.
    {"reconnecting_counts_down",
     {{&WORKER_EVENT_SIZE, "2097152", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 2.0 MB", true},
      {&WORKER_EVENT_RECONNECTING, "12000", "0.5 / 2.0 MB", true, "reconnecting in 12 s"},
      {&WORKER_EVENT_RECONNECTING, "9001", "0.5 / 2.0 MB", true, "reconnecting in 10 s"},
      {&WORKER_EVENT_RECONNECTING, "0", "0.5 / 2.0 MB", true, "Reconnecting..."},
      {&WORKER_EVENT_RECONNECTING, "5000", "0.5 / 2.0 MB", true, "reconnecting in 5 s"},
      {&WORKER_EVENT_DOWNLOAD, "1048576", "1.0 / 2.0 MB", true}}},
    {"progress_before_size", {{&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 0.0 MB", true}}},
    {"zero_before_size", {{&WORKER_EVENT_DOWNLOAD, "0", "0.0 / 0.0 MB", false}}},
    {"not_a_number_before_size", {{&WORKER_EVENT_DOWNLOAD, "END", "", false}}},
    {"above_the_total",
     {{&WORKER_EVENT_SIZE, "1000", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 0.0 MB", true}}},
    {"single_precision_count",
     {{&WORKER_EVENT_SIZE, "104857600", "", true},
      {&WORKER_EVENT_DOWNLOAD, "26266829", "25.0 / 100.0 MB", true}}},
    {"size_not_a_number",
     {{&WORKER_EVENT_SIZE, "12abc", "", true},
      {&WORKER_EVENT_DOWNLOAD, "0", "0.0 / 0.0 MB", false}}},
    {"progress_not_a_number",
     {{&WORKER_EVENT_SIZE, "1048576", "", true},
      {&WORKER_EVENT_DOWNLOAD, "524288", "0.5 / 1.0 MB", true},
      {&WORKER_EVENT_DOWNLOAD, "524288x", "0.5 / 1.0 MB", true}}},
};

// Takes the parameter through WithParamInterface because the base already is a test fixture; each
// case therefore starts with a frame of its own.
class ProgressHandlers : public ProgressWindow,
                         public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressHandlers, MoveTheGaugeAndTheLabel) {
    m_frame->OnStart();
    int step = 0;
    for (const ProgressStep& s : GetParam().steps) {
        deliver(*s.type, s.payload);
        ++step;
        EXPECT_EQ(s.label, m_sizeText->GetLabel()) << "step " << step;
        EXPECT_EQ(s.panelShown, m_panel->IsShown()) << "step " << step;
        if (s.status != nullptr) {
            EXPECT_EQ(s.status, m_status->GetLabel()) << "step " << step;
            EXPECT_TRUE(m_status->IsShown()) << "step " << step;
        }
        EXPECT_TRUE(m_frame->IsShown()) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Events, ProgressHandlers, ::testing::ValuesIn(PROGRESS_CASES),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so a new row needs a name of that
                             // form.
                             return std::string(info.param.name);
                         });

// The countdown moves on its own, a second at a time, to the attempt; the
// status line then says that the attempt is under way.
TEST_F(ProgressWindow, ReconnectingCountsDownToTheAttempt) {
    m_frame->OnStart();
    deliver(WORKER_EVENT_RECONNECTING, "1500");
    std::vector<wxString> seen{m_status->GetLabel()};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.back() != "Reconnecting..." && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_status->GetLabel() != seen.back()) {
            seen.push_back(m_status->GetLabel());
        }
    }
    EXPECT_EQ("reconnecting in 2 s", seen.front());
    EXPECT_EQ("Reconnecting...", seen.back());
    // A busy machine may miss the last second, never show a wrong one.
    for (const wxString& label : seen) {
        EXPECT_TRUE(label == "reconnecting in 2 s" || label == "reconnecting in 1 s" ||
                    label == "Reconnecting...")
            << label;
    }
}

// Between the passes the gauge and the label follow what the worker has
// received, as it stores it; the status line says nothing until the pace is known.
TEST_F(ProgressWindow, FollowsTheBytesBetweenThePasses) {
    m_frame->OnStart();
    deliver(WORKER_EVENT_SIZE, "2097152");
    const ReceivedBytes received = m_frame->receivedBytes();
    for (const std::int64_t bytes : {110000, 220000, 330000}) {
        received->store(bytes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_gauge->GetValue() != bytes && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(bytes, m_gauge->GetValue());
        EXPECT_EQ(sizeLabel(static_cast<int>(bytes), 2097152), m_sizeText->GetLabel());
    }
    EXPECT_EQ("", m_status->GetLabel());
    deliver(WORKER_EVENT_DOWNLOAD, "524288");  // a pass, as before
    EXPECT_EQ("0.5 / 2.0 MB", m_sizeText->GetLabel());
}

// A pass's event can come after the bytes beyond it were shown (the worker
// posts it, then reads on): the label does not stay behind at the pass.
TEST_F(ProgressWindow, APassReportedLateLeavesTheNewestCountShown) {
    m_frame->OnStart();
    deliver(WORKER_EVENT_SIZE, "3000000");
    const ReceivedBytes received = m_frame->receivedBytes();
    const auto waitForLabel = [this](const wxString& label) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_sizeText->GetLabel() != label && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_sizeText->GetLabel() == label;
    };
    received->store(1625293);  // three passes and a part of the fourth
    ASSERT_TRUE(waitForLabel("1.6 / 2.9 MB")) << m_sizeText->GetLabel();
    deliver(WORKER_EVENT_DOWNLOAD, "1572864");  // the third pass, late
    EXPECT_TRUE(waitForLabel("1.6 / 2.9 MB")) << m_sizeText->GetLabel();
    EXPECT_EQ(1625293, m_gauge->GetValue());
}

TEST(TimeLeft, IsSaidInMinutesThenHours) {
    const struct {
        std::int64_t seconds;
        const char* said;
    } cases[] = {{0, "less than a minute left"},
                 {59, "less than a minute left"},
                 {60, "about 1 minute left"},
                 {89, "about 1 minute left"},
                 {90, "about 2 minutes left"},
                 {5369, "about 89 minutes left"},
                 {5370, "about 2 hours left"},
                 {5399 + 3600, "about 3 hours left"},
                 {INT64_C(1) << 40, "about 305419897 hours left"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.said, timeLeftText(c.seconds)) << c.seconds;
    }
}

// The speed in megabytes of 2^20 bytes a second, one decimal, beside the
// time left where that is known.
TEST(Speed, IsSaidInMegabytesASecondBesideTheTimeLeft) {
    EXPECT_EQ("1.2 MB/s", speedText(1.2 * 1048576));
    EXPECT_EQ("1.0 MB/s", speedText(1048576));
    EXPECT_EQ("250.0 MB/s", speedText(250.0 * 1048576));
    EXPECT_EQ("1024 KB/s", speedText(1048575));  // below a megabyte: whole kilobytes
    EXPECT_EQ("2 KB/s", speedText(2048));
    EXPECT_EQ("0 KB/s", speedText(100));
    EXPECT_EQ("about 2 minutes left, 1.2 MB/s", timeAndSpeedText(timeLeftText(120), "1.2 MB/s"));
}

// The range is made smaller than the count on purpose: 524288 against 1000 has to be held at 1000,
// as a gauge cannot take a value above its range.
TEST_F(ProgressWindow, GaugeStaysWithinItsRange) {
    m_frame->OnStart();
    deliver(WORKER_EVENT_SIZE, "1000");
    deliver(WORKER_EVENT_DOWNLOAD, "524288");
    EXPECT_EQ(1000, m_gauge->GetRange());
    EXPECT_EQ(1000, m_gauge->GetValue());  // full, and the label tells the count
    deliver(WORKER_EVENT_SIZE, "-1");
    EXPECT_EQ(1000, m_gauge->GetRange());  // an unknown size keeps the gauge busy
}

TEST_F(ProgressWindow, SizeSetsTheRangeAndProgressTheValue) {
    m_frame->OnStart();
    deliver(WORKER_EVENT_SIZE, "1048576");
    EXPECT_EQ(1048576, m_gauge->GetRange());
    deliver(WORKER_EVENT_DOWNLOAD, "524288");
    EXPECT_EQ(524288, m_gauge->GetValue());
    // By default a wxStaticText takes on the size of each new text, which would upset the widths
    // shared out in the row.
    const wxSize labelSize = m_sizeText->GetSize();
    deliver(WORKER_EVENT_DOWNLOAD, "1000000");
    EXPECT_EQ(labelSize, m_sizeText->GetSize());  // a new text never resizes the label
}

// A real worker whose transfer is cut twice and resumed: the window hears of
// it only as progress, which never goes back.
TEST_F(ProgressWindow, ResumptionOnlyMovesForward) {
    const std::string package(2000000, 'p');
    const char* const validator = "Accept-Ranges: bytes\r\nETag: \"a1\"\r\n";
    ScriptedResponse first = ScriptedResponse::ok(package);
    first.head += validator;
    first.sendOnly = 700000;
    std::vector<ScriptedResponse> script = {first};
    for (const size_t received : {700000, 1200000}) {
        // The range repeats the bytes before the cut, which the worker compares.
        const size_t from = static_cast<size_t>(resumedFrom(static_cast<std::int64_t>(received)));
        ScriptedResponse rest;
        rest.head = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                    "-1999999/2000000\r\n" + validator;
        rest.body = package.substr(from);
        rest.sendOnly = received == 700000 ? 500000 + (received - from) : std::string::npos;
        script.push_back(rest);
    }
    ScriptedHttpServer server;
    server.setScript(script);
    m_frame->OnStart();
    std::vector<int> values;
    std::vector<wxString> labels;
    WorkerEvents events;
    events.passOn([&](wxCommandEvent& event) {
        m_frame->GetEventHandler()->ProcessEvent(event);
        values.push_back(m_gauge->GetValue());
        labels.push_back(m_sizeText->GetLabel());
    });
    const std::string path = std::filesystem::temp_directory_path() /
                             ("oi-resumed-" + std::to_string(::getpid()) + ".dmg");
    DownloadOptions options(buildSettings());
    options.pauseMicroseconds = 0;
    options.resumptionPauseMicroseconds = 0;
    auto* worker = new MyWorkerThread(&events, "http://" + server.hostAndPort() + "/online.dmg",
                                      path, options);
    ASSERT_EQ(wxTHREAD_NO_ERROR, worker->Run());
    ASSERT_TRUE(events.waitForLast(30000));
    std::remove(path.c_str());
    EXPECT_EQ(3u, server.requests().size());
    EXPECT_EQ((std::vector<int>{0, 524288, 1048576, 1572864}), values);
    EXPECT_EQ((std::vector<wxString>{"", "0.5 / 1.9 MB", "1.0 / 1.9 MB", "1.5 / 1.9 MB"}), labels);
}

}  // namespace
