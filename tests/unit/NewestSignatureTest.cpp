// The newest signing time a user's installer has verified: read from what a
// file really holds, raised only, and never taken from a file that is not the
// user's own.
#include "NewestSignature.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const uid_t OTHER_USER = 65534;  // nobody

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
    const std::string path = directory.file(newestSignatureFileName(false));
    GetParam().make(path);
    EXPECT_EQ(GetParam().seen, newestSignatureSeen(wxString::FromUTF8(path)));
}

INSTANTIATE_TEST_SUITE_P(Files, Kept, ::testing::ValuesIn(KEPT_CASES),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(NewestSignature, IsRaisedOnlyAndKeptPrivate) {
    TempDirectory directory("oi-newest");
    const wxString path = wxString::FromUTF8(directory.file(newestSignatureFileName(false)));
    EXPECT_TRUE(rememberNewestSignature(path, 1797246261));
    EXPECT_EQ(1797246261, newestSignatureSeen(path));
    EXPECT_TRUE(rememberNewestSignature(path, 1700000000));  // older: nothing changes
    EXPECT_EQ(1797246261, newestSignatureSeen(path));
    EXPECT_TRUE(rememberNewestSignature(path, 0));
    EXPECT_EQ(1797246261, newestSignatureSeen(path));
    EXPECT_TRUE(rememberNewestSignature(path, 1797246262));
    EXPECT_EQ(1797246262, newestSignatureSeen(path));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.fn_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    EXPECT_EQ(::geteuid(), info.st_uid);
    EXPECT_FALSE(pathExists(std::string(path.fn_str()) + ".new"));
}

// What a run that ended half-way left, or a link in either name's place, is
// replaced: the time is kept in a file of the user's own, and nothing is
// written through a link.
TEST(NewestSignature, ReplacesLeftoversAndLinksWithItsOwnFile) {
    TempDirectory directory("oi-newest");
    const std::string path = directory.file(newestSignatureFileName(false));
    const std::string elsewhere = directory.file("elsewhere");
    writeFile(elsewhere, "untouched");
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), path.c_str()));
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (path + ".new").c_str()));
    EXPECT_TRUE(rememberNewestSignature(wxString::FromUTF8(path), 1797246261));
    EXPECT_EQ(1797246261, newestSignatureSeen(wxString::FromUTF8(path)));
    EXPECT_EQ("untouched", readFile(elsewhere));
    struct stat info;
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
