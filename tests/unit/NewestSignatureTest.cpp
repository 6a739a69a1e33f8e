// The newest signing time a user's installer has verified: read from what a
// file really holds, raised only, and never taken from a file that is not the
// user's own.
#include "NewestSignature.h"
#include "PrivateFiles.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

const uid_t OTHER_USER = 65534;  // nobody
const char* const MEMORY = "newest-signature-release-E7620F1842B4E81F";
// A day in 2026 after every signing time below.
const std::time_t NOW = 1797702127;

struct KeptCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::int64_t seen;
};

const KeptCase KEPT_CASES[] = {
    {"no_file", [](const std::string&) {}, 0},
    {"a_number", [](const std::string& path) { writeFile(path, "1797246261\n"); }, 1797246261},
    {"a_number_without_line_end", [](const std::string& path) { writeFile(path, "17"); }, 17},
    {"empty", [](const std::string& path) { writeFile(path, ""); }, 0},
    {"two_line_ends", [](const std::string& path) { writeFile(path, "1797246261\n\n"); }, 0},
    {"garbage", [](const std::string& path) { writeFile(path, "yesterday\n"); }, 0},
    {"a_sign", [](const std::string& path) { writeFile(path, "-5\n"); }, 0},
    {"more_than_a_number_holds",
     [](const std::string& path) { writeFile(path, "99999999999999999999\n"); }, 0},
    // Ahead of the clock by more than a day: lowered to that bound.
    {"far_in_the_future", [](const std::string& path) { writeFile(path, "9000000000000000000\n"); },
     NOW + MOST_SECONDS_AHEAD},
    {"long", [](const std::string& path) { writeFile(path, std::string(4096, '7')); }, 0},
    {"a_link_to_a_number",
     [](const std::string& path) {
         writeFile(path + ".target", "1797246261\n");
         ASSERT_EQ(0, ::symlink((path + ".target").c_str(), path.c_str()));
     },
     0},
    {"a_second_link_to_the_file",
     [](const std::string& path) {
         writeFile(path, "1797246261\n");
         ASSERT_EQ(0, ::link(path.c_str(), (path + ".other").c_str()));
     },
     0},
    {"another_users_file",
     [](const std::string& path) {
         writeFile(path, "1797246261\n");
         ASSERT_EQ(0, ::chown(path.c_str(), OTHER_USER, OTHER_USER));
     },
     0},
    {"a_folder", [](const std::string& path) { ASSERT_EQ(0, ::mkdir(path.c_str(), 0700)); }, 0},
};

class Kept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(Kept, IsReadOnlyFromTheUsersOwnFileHoldingANumber) {
    TempDirectory directory("oi-newest");
    const std::string path = directory.file(MEMORY);
    GetParam().make(path);
    EXPECT_EQ(GetParam().seen, newestSignatureSeen(path, NOW));
}

INSTANTIATE_TEST_SUITE_P(Files, Kept, ::testing::ValuesIn(KEPT_CASES),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(NewestSignature, IsRaisedOnlyAndKeptPrivate) {
    TempDirectory directory("oi-newest");
    const std::string path = directory.file(MEMORY);
    EXPECT_TRUE(rememberNewestSignature(path, 1797246261, NOW));
    EXPECT_EQ(1797246261, newestSignatureSeen(path, NOW));
    EXPECT_TRUE(rememberNewestSignature(path, 1700000000, NOW));  // older: nothing changes
    EXPECT_EQ(1797246261, newestSignatureSeen(path, NOW));
    EXPECT_TRUE(rememberNewestSignature(path, 0, NOW));
    EXPECT_EQ(1797246261, newestSignatureSeen(path, NOW));
    EXPECT_TRUE(rememberNewestSignature(path, 1797246262, NOW));
    EXPECT_EQ(1797246262, newestSignatureSeen(path, NOW));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    EXPECT_EQ(::geteuid(), info.st_uid);
    EXPECT_FALSE(pathExists(std::string(path.c_str()) + ".new"));
}

// What a run that ended half-way left, or a link in either name's place, is
// replaced: the time is kept in a file of the user's own, and nothing is
// written through a link.
TEST(NewestSignature, ReplacesLeftoversAndLinksWithItsOwnFile) {
    TempDirectory directory("oi-newest");
    const std::string path = directory.file(MEMORY);
    const std::string elsewhere = directory.file("elsewhere");
    writeFile(elsewhere, "untouched");
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), path.c_str()));
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (path + ".new").c_str()));
    EXPECT_TRUE(rememberNewestSignature(path, 1797246261, NOW));
    EXPECT_EQ(1797246261, newestSignatureSeen(path, NOW));
    EXPECT_EQ("untouched", readFile(elsewhere));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A signature dated in the future may open, but is remembered at most a day
// ahead of the clock: a genuine release signed after that opens.
TEST(NewestSignature, NeverFreezesLaterReleasesForMoreThanADay) {
    TempDirectory directory("oi-newest");
    const std::string path = directory.file(MEMORY);
    EXPECT_TRUE(rememberNewestSignature(path, 9000000000000000000, NOW));
    EXPECT_EQ(NOW + MOST_SECONDS_AHEAD, newestSignatureSeen(path, NOW));
    EXPECT_EQ("1797788527\n", readFile(directory.file(MEMORY)));
    // Two days later the memory is no bar to what is signed then.
    EXPECT_EQ(NOW + MOST_SECONDS_AHEAD, newestSignatureSeen(path, NOW + 2 * MOST_SECONDS_AHEAD));
    EXPECT_LT(newestSignatureSeen(path, NOW + 2 * MOST_SECONDS_AHEAD),
              NOW + 2 * MOST_SECONDS_AHEAD);
    // A clock far behind lowers what it reads: a current release is no older.
    EXPECT_EQ(1700000000 + MOST_SECONDS_AHEAD, newestSignatureSeen(path, 1700000000));
}

// One memory per channel and per set of trusted keys, whatever their order.
TEST(NewestSignature, IsKeptPerChannelAndPerSetOfKeys) {
    const std::string first = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
    const std::string second = "RWS0yKDx3KjlqIUGPuSah5NgV7+0f8Rc54PXtqK4wd/Q76Pj13lxTs5I";
    EXPECT_EQ(std::string("/state/newest-signature-release-E7620F1842B4E81F"),
              newestSignaturePath("/state", false, first));
    EXPECT_EQ(std::string("/state/newest-signature-devel-E7620F1842B4E81F"),
              newestSignaturePath("/state", true, first));
    EXPECT_EQ(newestSignaturePath("/state", false, first + " " + second),
              newestSignaturePath("/state", false, second + " " + first));
    EXPECT_NE(newestSignaturePath("/state", false, first),
              newestSignaturePath("/state", false, first + " " + second));
}

// The state folder: made 0700 under XDG_STATE_HOME, else ~/.local/state;
// none where another user could change it.
TEST(UserStateFolder, IsMadePrivateWhereTheUserKeepsState) {
    TempDirectory directory("oi-state");
    const char* const saved[] = {std::getenv("XDG_STATE_HOME"), std::getenv("HOME")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    ::setenv("XDG_STATE_HOME", directory.file("xdg").c_str(), 1);
    EXPECT_EQ(directory.file("xdg/corvane-online-installer"), userStateFolder());
    struct stat info {};
    ASSERT_EQ(0, ::lstat(directory.file("xdg/corvane-online-installer").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
    ::setenv("XDG_STATE_HOME", "relative/state", 1);  // ignored, as the rule says
    ::setenv("HOME", directory.file("home").c_str(), 1);
    ASSERT_EQ(0, ::mkdir(directory.file("home").c_str(), 0700));
    EXPECT_EQ(directory.file("home/.local/state/corvane-online-installer"), userStateFolder());
    ASSERT_EQ(0, ::chmod(directory.file("home/.local/state").c_str(), 0777));
    EXPECT_EQ(std::string(), userStateFolder()) << "others could rename it away";
    for (int i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "XDG_STATE_HOME" : "HOME";
        if (saved[i] != nullptr) {
            ::setenv(name, keep[i].c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

}  // namespace
