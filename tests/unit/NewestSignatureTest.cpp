// The newest signing time a user's installer has verified: read from what a
// file really holds, raised only, and never taken from a file that is not the
// user's own.
#include "NewestSignature.h"
#include "PackageSignature.h"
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
    // Taken as it stands: only the clocks of a run say whether it is believable.
    {"far_in_the_future", [](const std::string& path) { writeFile(path, "9000000000000000000\n"); },
     9000000000000000000},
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
    EXPECT_EQ(GetParam().seen, keptSigningTime(path).value_or(0));
}

INSTANTIATE_TEST_SUITE_P(Files, Kept, ::testing::ValuesIn(KEPT_CASES),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             return std::string(info.param.name);
                         });

const std::string FIRST_KEY = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
const std::string SECOND_KEY = "RWS0yKDx3KjlqIUGPuSah5NgV7+0f8Rc54PXtqK4wd/Q76Pj13lxTs5I";

SignatureMemory::KeyId keyIdOf(const std::string& line) {
    MinisignPublicKey key;
    EXPECT_TRUE(parsePublicKey(line, &key));
    return key.keyId;
}

JudgingClocks localClock(std::int64_t now) {
    JudgingClocks clocks;
    clocks.local = now;
    return clocks;
}

JudgingClocks twoClocks(std::int64_t local, std::int64_t server) {
    JudgingClocks clocks;
    clocks.local = local;
    clocks.server = server;
    return clocks;
}

TEST(NewestSignature, IsRaisedOnlyAndKeptPrivate) {
    TempDirectory directory("oi-newest");
    const SignatureMemory memory(directory.path(), false, FIRST_KEY);
    const std::string path = directory.file(MEMORY);
    const SignatureMemory::KeyId key = keyIdOf(FIRST_KEY);
    EXPECT_EQ(path, memory.pathFor(key));
    EXPECT_TRUE(memory.remember(key, 1797246261, localClock(NOW)));
    EXPECT_EQ(1797246261, memory.newestSeen(localClock(NOW)));
    EXPECT_TRUE(memory.remember(key, 1700000000, localClock(NOW)));  // older: nothing changes
    EXPECT_EQ(1797246261, memory.newestSeen(localClock(NOW)));
    EXPECT_TRUE(memory.remember(key, 0, localClock(NOW)));
    EXPECT_EQ(1797246261, memory.newestSeen(localClock(NOW)));
    EXPECT_TRUE(memory.remember(key, 1797246262, localClock(NOW)));
    EXPECT_EQ(1797246262, memory.newestSeen(localClock(NOW)));
    EXPECT_EQ("1797246262\n", readFile(path));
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
    const SignatureMemory memory(directory.path(), false, FIRST_KEY);
    const std::string path = directory.file(MEMORY);
    const std::string elsewhere = directory.file("elsewhere");
    writeFile(elsewhere, "untouched");
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), path.c_str()));
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (path + ".new").c_str()));
    EXPECT_TRUE(memory.remember(keyIdOf(FIRST_KEY), 1797246261, localClock(NOW)));
    EXPECT_EQ(1797246261, memory.newestSeen(localClock(NOW)));
    EXPECT_EQ("untouched", readFile(elsewhere));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

const std::int64_t DAY = MOST_SECONDS_AHEAD;
const std::int64_t YEAR = 365 * DAY;

// What a memory holding a time reads under the clocks of a run: no one clock
// lowers it, so that a clock set back never lets an older release through;
// with two clocks, a time ahead of both by more than a day was kept under a
// wrong clock and is lowered to that.
TEST(NewestSignature, IsLoweredOnlyWhenBothClocksSayItLiesAhead) {
    const struct {
        const char* name;
        std::int64_t kept;
        JudgingClocks clocks;
        std::int64_t seen;
    } cases[] = {
        {"one_clock_a_year_behind", NOW, localClock(NOW - YEAR), NOW},
        {"one_clock_right", NOW, localClock(NOW), NOW},
        {"far_ahead_with_one_clock", 9000000000000000000, localClock(NOW), 9000000000000000000},
        {"clock_behind_server_right", NOW, twoClocks(NOW - YEAR, NOW), NOW},
        {"clock_right_server_behind", NOW, twoClocks(NOW, NOW - YEAR), NOW},
        {"far_ahead_of_both", 9000000000000000000, twoClocks(NOW, NOW), NOW + DAY},
        {"ahead_of_a_right_server_by_a_wrong_clock", NOW + YEAR, twoClocks(NOW + YEAR, NOW),
         NOW + YEAR},
        {"a_day_ahead_of_both", NOW + DAY, twoClocks(NOW, NOW), NOW + DAY},
    };
    for (const auto& c : cases) {
        TempDirectory directory("oi-newest");
        writeFile(directory.file(MEMORY), std::to_string(c.kept) + "\n");
        const SignatureMemory memory(directory.path(), false, FIRST_KEY);
        EXPECT_EQ(c.seen, memory.newestSeen(c.clocks)) << c.name;
    }
}

// A signature dated ahead is kept at most a day after the earlier clock: a
// wrong clock at the time never freezes later genuine releases for longer
// than a day once it is right; and a time kept under a wrong clock goes as
// soon as two clocks show it.
TEST(NewestSignature, NeverFreezesLaterReleasesForMoreThanADay) {
    TempDirectory directory("oi-newest");
    const SignatureMemory memory(directory.path(), false, FIRST_KEY);
    const SignatureMemory::KeyId key = keyIdOf(FIRST_KEY);
    // The local clock a year ahead, the https server's right.
    EXPECT_TRUE(memory.remember(key, 9000000000000000000, twoClocks(NOW + YEAR, NOW)));
    EXPECT_EQ(std::to_string(NOW + DAY) + "\n", readFile(directory.file(MEMORY)));
    EXPECT_LT(memory.newestSeen(localClock(NOW + 2 * DAY)), NOW + 2 * DAY);
    // A time kept by a run with one clock a year ahead, then a run whose two
    // clocks are right: it is lowered, and the memory says so from then on.
    writeFile(directory.file(MEMORY), std::to_string(NOW + YEAR) + "\n");
    EXPECT_TRUE(memory.remember(key, NOW - DAY, twoClocks(NOW, NOW)));
    EXPECT_EQ(std::to_string(NOW + DAY) + "\n", readFile(directory.file(MEMORY)));
}

// One memory per channel and per key: a build that trusts an old and a new
// key compares with what either signed; a staging build's key is another's.
TEST(NewestSignature, IsKeptPerChannelAndPerKey) {
    TempDirectory directory("oi-newest");
    const SignatureMemory released(directory.path(), false, FIRST_KEY);
    const SignatureMemory developers(directory.path(), true, FIRST_KEY);
    const SignatureMemory rotating(directory.path(), false, SECOND_KEY + " " + FIRST_KEY);
    const SignatureMemory staging(directory.path(), false, SECOND_KEY);
    EXPECT_EQ(directory.file("newest-signature-release-E7620F1842B4E81F"),
              released.pathFor(keyIdOf(FIRST_KEY)));
    EXPECT_EQ(directory.file("newest-signature-devel-E7620F1842B4E81F"),
              developers.pathFor(keyIdOf(FIRST_KEY)));
    EXPECT_TRUE(released.remember(keyIdOf(FIRST_KEY), 1797246261, localClock(NOW)));
    EXPECT_EQ(0, developers.newestSeen(localClock(NOW)));
    EXPECT_EQ(0, staging.newestSeen(localClock(NOW)));
    EXPECT_EQ(1797246261, rotating.newestSeen(localClock(NOW)));
    // The new key's package is kept under the new key, and read by both.
    EXPECT_TRUE(rotating.remember(keyIdOf(SECOND_KEY), 1797246300, localClock(NOW)));
    EXPECT_EQ(1797246300, rotating.newestSeen(localClock(NOW)));
    EXPECT_EQ(1797246261, released.newestSeen(localClock(NOW)));
    EXPECT_FALSE(SignatureMemory(std::string(), false, FIRST_KEY).isKept());
    EXPECT_FALSE(SignatureMemory(directory.path(), false, "no key").isKept());
}

// The files that earlier installers kept for a set of keys keep counting for
// every build that trusts a key of the set; never for one that trusts none.
TEST(NewestSignature, KeepsWhatEarlierInstallersKeptPerSetOfKeys) {
    TempDirectory directory("oi-newest");
    MinisignPublicKey first, second;
    ASSERT_TRUE(parsePublicKey(FIRST_KEY, &first));
    ASSERT_TRUE(parsePublicKey(SECOND_KEY, &second));
    const std::string ids[] = {keyIdText(first.keyId), keyIdText(second.keyId)};
    const std::string set = std::min(ids[0], ids[1]) + "-" + std::max(ids[0], ids[1]);
    writeFile(directory.file("newest-signature-release-" + set), "1797246261\n");
    writeFile(directory.file("newest-signature-devel-" + set), "1797999999\n");
    EXPECT_EQ(1797246261, SignatureMemory(directory.path(), false, FIRST_KEY + " " + SECOND_KEY)
                              .newestSeen(localClock(NOW)));
    EXPECT_EQ(1797246261,
              SignatureMemory(directory.path(), false, SECOND_KEY).newestSeen(localClock(NOW)));
    const std::string staging = "RWTu2R1Hnln8MTWwXvDJUgIT7iz6hEFVRoVbjTjQTljJR0rmSp6Sj9jr";
    EXPECT_EQ(0, SignatureMemory(directory.path(), false, staging).newestSeen(localClock(NOW)));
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
