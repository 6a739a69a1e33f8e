// What a screen reader is told of the run: at most once a second, the newest
// text of each kind, and nothing lost of what is said last.
#include "Announcements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = Announcements::Kind;

// At a time after the start: adds an announcement, or (text empty) asks
// what is due; said is what is then made, "" for nothing.
struct Step {
    int atMs;
    Kind kind;
    const char* text;
    const char* said;
};

struct AnnouncementCase {
    const char* name;
    std::vector<Step> steps;
};

const char* const ASK = "";

const AnnouncementCase ANNOUNCEMENT_CASES[] = {
    {"first_at_once", {{0, Kind::Name, "Looking", "name:Looking"}}},
    {"newer_name_takes_the_place_of_a_waiting_one",
     {{0, Kind::Name, "Looking", "name:Looking"},
      {10, Kind::Name, "Asking", ""},
      {20, Kind::Name, "Downloading", ""},
      {999, Kind::Name, ASK, ""},
      {1000, Kind::Name, ASK, "name:Downloading"},
      {1500, Kind::Name, ASK, ""}}},
    {"one_of_each_kind_waits_the_name_first",
     {{0, Kind::Status, "waiting", "status:waiting"},
      {100, Kind::Status, "reconnecting in 2 s", ""},
      {200, Kind::Name, "Downloading", ""},
      {1000, Kind::Name, ASK, "name:Downloading"},
      {1999, Kind::Name, ASK, ""},
      {2000, Kind::Name, ASK, "status:reconnecting in 2 s"}}},
    {"a_second_apart_at_once",
     {{0, Kind::Name, "Downloading", "name:Downloading"},
      {1000, Kind::Status, "waiting", "status:waiting"},
      {2500, Kind::Name, "Download complete", "name:Download complete"}}},
    {"the_same_text_again_is_said_again",
     {{0, Kind::Status, "waiting", "status:waiting"},
      {5000, Kind::Status, "waiting", "status:waiting"}}},
};

std::string said(const std::optional<Announcements::Announcement>& made) {
    if (!made) return "";
    return std::string(made->kind == Kind::Name ? "name:" : "status:") + made->text.utf8_string();
}

class Paced : public ::testing::TestWithParam<AnnouncementCase> {};

TEST_P(Paced, AtMostOnceASecond) {
    Announcements announcements;
    const Announcements::Clock::time_point start{std::chrono::hours(1)};
    int step = 0;
    for (const Step& s : GetParam().steps) {
        ++step;
        const auto at = start + std::chrono::milliseconds(s.atMs);
        if (*s.text != '\0') announcements.add(s.kind, s.text);
        EXPECT_EQ(s.said, said(announcements.due(at))) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Announcements, Paced, ::testing::ValuesIn(ANNOUNCEMENT_CASES),
                         [](const ::testing::TestParamInfo<AnnouncementCase>& info) {
                             return std::string(info.param.name);
                         });

// The window's timer waits exactly until the next one is due, and not at all
// when nothing waits.
TEST(Announcements, WaitIsUntilTheNextIsDue) {
    Announcements announcements;
    const Announcements::Clock::time_point start{std::chrono::hours(1)};
    EXPECT_FALSE(announcements.wait(start));
    announcements.add(Kind::Name, "Looking");
    EXPECT_EQ(Announcements::Clock::duration::zero(), announcements.wait(start));
    ASSERT_TRUE(announcements.due(start));
    EXPECT_FALSE(announcements.wait(start + std::chrono::milliseconds(300)));
    announcements.add(Kind::Status, "waiting");
    EXPECT_EQ(std::chrono::milliseconds(700),
              announcements.wait(start + std::chrono::milliseconds(300)));
    EXPECT_EQ(Announcements::Clock::duration::zero(),
              announcements.wait(start + std::chrono::milliseconds(1200)));
}

// A stall that is over before its turn comes is not told.
TEST(Announcements, WithdrawnIsNotMade) {
    Announcements announcements;
    const Announcements::Clock::time_point start{std::chrono::hours(1)};
    announcements.add(Kind::Name, "Downloading");
    ASSERT_EQ("name:Downloading", said(announcements.due(start)));
    announcements.add(Kind::Status, "waiting");
    announcements.withdraw(Kind::Status);
    EXPECT_FALSE(announcements.wait(start));
    EXPECT_EQ("", said(announcements.due(start + std::chrono::seconds(2))));
}

}  // namespace
