/*
 * Checks, without any network, the functions that read and judge what a release server publishes.
 * Index text goes through parseReleaseIndex, which gives back the entries and a count of lines it
 * could not read, and newestRelease then picks one entry by system, channel and signing keys. Two
 * further tables of cases judge a Cache-Control value and the advice added to a failed fetch's
 * message. The malformed index lines are mostly made from one sound line, so that each differs
 * from it in a single respect.
 */
#include "ReleaseFetch.h"
#include "ReleaseIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const SOUND =
    "os=linux channel=release version=1.2.0 file=corvane-driver-1.2.0.deb signed=1767225600 "
    "key=0123456789ABCDEF";

// Lines of a server's index that are not entries: each is passed over and
// counted, never taken for a release.
struct UnreadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    std::string line;
};

class ReleaseIndexLine : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(ReleaseIndexLine, IsPassedOverAndCounted) {
    std::size_t unread = 0;
    // The sound line comes first, so one entry and one unread line together show that the bad line
    // was counted and did not cost the good one.
    const auto index =
        parseReleaseIndex(std::string(SOUND) + "\n" + GetParam().line + "\n", &unread);
    ASSERT_EQ(index.size(), 1U);
    EXPECT_EQ(index[0].version, "1.2.0");
    EXPECT_EQ(unread, 1U);
}

// Changes the first occurrence only. The text to replace must occur in SOUND: otherwise find gives
// npos and replace throws std::out_of_range. Removing " key=0123456789ABCDEF" takes its leading
// space along, so the line ends cleanly after the signing time.
std::string replaced(const std::string& from, const std::string& to) {
    std::string line = SOUND;
    line.replace(line.find(from), from.size(), to);
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    NotEntries, ReleaseIndexLine,
    ::testing::Values(UnreadCase{"Html", "<html>maintenance</html>"},
                      UnreadCase{"FieldMissing", replaced(" key=0123456789ABCDEF", "")},
                      UnreadCase{"FieldTwice", std::string(SOUND) + " os=mac"},
                      UnreadCase{"FieldUnknown", std::string(SOUND) + " extra=1"},
                      UnreadCase{"OtherChannel", replaced("channel=release", "channel=beta")},
                      UnreadCase{"SystemWithSlash", replaced("os=linux", "os=../linux")},
                      UnreadCase{"FileWithSlash", replaced("file=corvane", "file=/etc/corvane")},
                      UnreadCase{"TimeNotANumber", replaced("signed=1767225600", "signed=soon")},
                      UnreadCase{"TimeNegative", replaced("signed=1767225600", "signed=-1")},
                      // More digits than any signing time has: never an overflow.
                      UnreadCase{"TimeOverflowing",
                                 replaced("signed=1767225600", "signed=9000000000000000000000")},
                      UnreadCase{"KeyLowerCase", replaced("0123456789ABCDEF", "0123456789abcdef")},
                      UnreadCase{"KeyShort", replaced("0123456789ABCDEF", "0123")}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

TEST(ReleaseIndex, ReadsWhatItWrites) {
    const PublishedRelease release{"mac",       "devel",
                                   "1.3.0-rc1", "corvane-driver-1.3.0-rc1-devel.dmg",
                                   1767225600,  "FEDCBA9876543210"};
    std::size_t unread = 0;
    // The carriage return and the empty line after the entry must neither spoil it nor count as
    // unread.
    const auto index = parseReleaseIndex(indexLine(release) + "\r\n\n", &unread);
    ASSERT_EQ(index.size(), 1U);
    EXPECT_EQ(unread, 0U);
    // Comparing the written forms covers every field that indexLine writes, with no need for an
    // equality operator.
    EXPECT_EQ(indexLine(index[0]), indexLine(release));
}

// The newest of a system and channel, among the keys an installer trusts:
// another system's, channel's or key's never counts.
TEST(ReleaseIndex, NewestIsPerSystemChannelAndKey) {
    std::size_t unread = 0;
    // The versions number the lines in order, while the signing times are deliberately out of
    // order, so position, version and time can be told apart.
    const auto index = parseReleaseIndex(
        "os=linux channel=release version=1 file=a.deb signed=100 key=AAAAAAAAAAAAAAAA\n"
        "os=linux channel=release version=2 file=b.deb signed=300 key=BBBBBBBBBBBBBBBB\n"
        "os=linux channel=devel version=3 file=c.deb signed=500 key=AAAAAAAAAAAAAAAA\n"
        "os=mac channel=release version=4 file=d.dmg signed=700 key=AAAAAAAAAAAAAAAA\n"
        "os=linux channel=release version=5 file=e.deb signed=200 key=AAAAAAAAAAAAAAAA\n"
        "os=linux channel=release version=6 file=f.deb signed=200 key=AAAAAAAAAAAAAAAA\n",
        &unread);
    ASSERT_EQ(index.size(), 6U);
    // Versions 3 and 4 are signed later but differ in channel or system, and 2 has the other key.
    // That leaves 1, 5 and 6, signed at 100, 200 and 200.
    const PublishedRelease* newest = newestRelease(index, "linux", "release", {"AAAAAAAAAAAAAAAA"});
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->version, "6");  // the one added last of those signed at the same time
    // The second key admits version 2, whose time of 300 beats 200 although 6 is the higher
    // version: the signing time decides.
    newest = newestRelease(index, "linux", "release", {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB"});
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->version, "2");
    // An empty list of keys means any key, not none.
    newest = newestRelease(index, "linux", "release", {});
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->version, "2");
    EXPECT_EQ(newestRelease(index, "windows", "release", {}), nullptr);
    EXPECT_EQ(newestRelease(index, "linux", "release", {"CCCCCCCCCCCCCCCC"}), nullptr);
}

// Whether a list, index or answer served so may be kept by a cache on the
// way, so that installers behind it get an old one.
TEST(CacheControl, FailsWhateverLetsASharedCacheKeepIt) {
    // Directive names match in any case and values may be quoted. For a shared cache s-maxage
    // overrides max-age, so max-age=0 does not help beside it, and a malformed number or unknown
    // directive forbids nothing.
    const struct {
        const char* header;
        bool mayBeCached;
    } cases[] = {
        {"no-cache", false},
        {"No-Cache", false},
        {"no-store", false},
        {"max-age=0", false},
        {"private, max-age=0", false},
        {"no-cache, s-maxage=86400", false},  // asked again every time all the same
        {"max-age=\"0\"", false},
        {"", true},  // every cache chooses
        {"max-age=0, s-maxage=86400", true},
        {"public, max-age=86400", true},
        {"public", true},
        {"max-age=0, stale-while-revalidate=600", true},
        {"max-age=0, stale-if-error=86400", true},
        {"max-age=zero", true},
        {"no-cachex", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mayBeCached, mayBeCached(c.header)) << c.header;
}

// Every failed fetch the vendor is shown says what to do about it.
TEST(FetchProblem, NamesWhatTheVendorCanDo) {
    const struct {
        const char* problem;
        const char* remedy;
    } cases[] = {
        {"https://u.example/onlineinstaller_list: HTTP status 404", "put it in the directory"},
        {"https://u.example/x.minisig: HTTP status 503", "see its error log"},
        {"https://u.example/: SSL certificate problem: unable to get local issuer certificate",
         "give --ca the authority"},
        {"https://u.example/x.deb: more than 5 redirects", "point the redirect at the file itself"},
        {"https://u.example/: Failed to connect to u.example port 443", "check the host and port"},
        {"https://u.example/: Could not resolve host: u.example", "host name is not known"},
    };
    for (const auto& c : cases) {
        const std::string said = withRemedy(c.problem);
        // The original message must stay intact at the front, with the advice after it.
        EXPECT_EQ(0u, said.find(c.problem)) << said;
        EXPECT_NE(std::string::npos, said.find(c.remedy)) << said;
    }
    // A problem that matches no known kind comes back unchanged.
    EXPECT_EQ("something else", withRemedy("something else"));
}

}  // namespace
