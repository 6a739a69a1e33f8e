#include "InstallerRun.h"
#include "UpdateQuery.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct AddressCase {
    const char* answer;
    bool found;
    const char* address;
    const char* extension = ".dmg";  // of the build's package file name
};

const AddressCase ADDRESS_CASES[] = {
    {"1 url=|A/B/C.dmg|", true, "A/B/C.dmg"},
    {"url=|A.dmg|", true, "A.dmg"},
    {"1 url=|A.exe|B.dmg", true, "A.exe"},
    {"1 url=|A.dmg|B.exe", true, "A.dmg"},
    {"1.exe url=|A.dmg|", true, "A.dmg"},
    {"1.dmg url=|A.exe|", true, "A.exe"},
    {"1 url=|A.zip", true, "A.zip"},
    {"1 url=", true, ""},
    {"1 url=|", true, ""},
    {"1 url=.exe", true, "exe"},
    {"version=2 url=|http://host/p/online.dmg|\n", true, "http://host/p/online.dmg"},
    {"a url=|x.dmg| url=|y.dmg|", true, "x.dmg"},
    {"", false, ""},
    {"no address here", false, ""},
    {"URL=|A.dmg|", false, ""},
    {"1 url|A.dmg|", false, ""},
    // A build whose packages are ".deb" files ends the address there too.
    {"1 url=|A.deb|B.dmg", true, "A.deb", ".deb"},
    {"1 url=|A.dmg|B.deb", true, "A.dmg", ".deb"},
    {"1 url=|A.exe|B.deb", true, "A.exe", ".deb"},
    {"url=|http://host/linux/online.deb|\n", true, "http://host/linux/online.deb", ".deb"},
    {"url=|driver.tar.gz|", true, "driver.tar.gz", ".gz"},
    {"1 url=|A.deb|", true, "A.deb|"},
    // The separator is one character, however many bytes its UTF-8 takes.
    {"url=\xc3\xa9"
     "A.dmg",
     true, "A.dmg"},
    {"url=\xe2\x82\xac\xe2\x82\xac"
     "A.dmg",
     true,
     "\xe2\x82\xac"
     "A.dmg"},
};

class DownloadAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(DownloadAddress, IsTakenFromTheAnswer) {
    const AddressCase& c = GetParam();
    const std::optional<std::string> address = findDownloadAddress(c.answer, c.extension);
    ASSERT_EQ(c.found, address.has_value()) << c.answer;
    if (c.found) {
        EXPECT_EQ(c.address, *address) << c.answer;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DownloadAddress, ::testing::ValuesIn(ADDRESS_CASES));

// Mirrors follow the download address, which reads as before: an installer
// that knows only "url=" takes the same address.
TEST(MirrorAddresses, FollowTheDownloadAddressInTheirOrder) {
    const struct {
        const char* answer;
        std::vector<std::string> mirrors;
    } cases[] = {
        {"version=2 url=|http://a/online.dmg| mirror=|http://b/online.dmg| "
         "mirror=|https://c/online.dmg|\n",
         {"http://b/online.dmg", "https://c/online.dmg"}},
        {"version=2 url=|http://a/online.dmg|\n", {}},
        {"url=|A.dmg| mirror=|B.dmg| mirror=|C.dmg| mirror=|D.dmg| mirror=|E.dmg|",
         {"B.dmg", "C.dmg", "D.dmg"}},         // at most three are tried
        {"1 mirror=|X.dmg| url=|A.dmg|", {}},  // only after the address
        {"url=|A.dmg|mirror=|B.dmg|", {}},     // a word of its own
        {"url=|A.dmg| mirror=", {}},           // none after it
        {"no address mirror=|B.dmg|", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mirrors, findMirrorAddresses(c.answer, ".dmg")) << c.answer;
    }
    EXPECT_EQ("http://a/online.dmg",
              findDownloadAddress(
                  "version=2 url=|http://a/online.dmg| mirror=|http://b/online.dmg|", ".dmg")
                  .value_or(""));
}

TEST(UpdateQueryPath, CarriesTheZoneAndTheDeveloperSwitch) {
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+2&brand=QRZ",
              updateQueryPath(2, false, "mac", "000.000.000.001"));
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+-5&brand=QRZ&devel=1",
              updateQueryPath(-5, true, "mac", "000.000.000.001"));
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+0&brand=QRZ",
              updateQueryPath(0, false, "mac", "000.000.000.001"));
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=000.000.000.001&o=mac&tz=UTC+14&brand=QRZ&devel=1",
              updateQueryPath(14, true, "mac", "000.000.000.001"));
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=000.000.000.001&o=linux&tz=UTC+1&brand=QRZ",
              updateQueryPath(1, false, "linux", "000.000.000.001"));
    EXPECT_EQ("/?a=OnlineInstaller-Master&b=001.002.000.000&o=linux&tz=UTC+1&brand=QRZ",
              updateQueryPath(1, false, "linux", "001.002.000.000"));
}

TEST(UpdateQueryPath, OffsetsAreWholeHoursTruncatedTowardZero) {
    const struct {
        long minutes;
        int hours;
    } cases[] = {{0, 0}, {-300, -5}, {330, 5}, {-210, -3}, {120, 2}, {-30, 0}, {59, 0}, {345, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.hours, wholeHoursOf(c.minutes)) << c.minutes << " minutes";
    }
}

// The zone comes from the C library at start, so each zone gets its own process.
std::string queryPathInZone(const std::string& zone, bool developer) {
    return runCommand("TZ='" + zone + "' " + OI_PRINT_UPDATE_QUERY +
                      (developer ? " --developer" : ""));
}

TEST(UpdateQueryPath, UsesTheLocalZoneAtTheMoment) {
    const struct {
        const char* zone;
        const char* tz;
    } cases[] = {
        {"UTC0", "&tz=UTC+0&"},
        {"EST5", "&tz=UTC+-5&"},
        {"IST-5:30", "&tz=UTC+5&"},
        {"NST3:30", "&tz=UTC+-3&"},
        // Summer time all year round: one hour east, plus one.
        {"CET-1CEST,J1/0,J365/25", "&tz=UTC+2&"},
    };
    for (const auto& c : cases) {
        const std::string path = queryPathInZone(c.zone, false);
        EXPECT_NE(std::string::npos, path.find(c.tz)) << c.zone << ": " << path;
        EXPECT_EQ(std::string::npos, path.find("devel")) << path;
    }
    EXPECT_NE(std::string::npos, queryPathInZone("EST5", true).find("&brand=QRZ&devel=1\n"));
}

}  // namespace
