#include "SupportLog.h"
#include "TempDirectory.h"
#include "Utf8Text.h"
#include "WebAddress.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SupportLogLine, IsTheTimeAndOneLineOfBoundedText) {
    EXPECT_EQ("1970-01-01T00:00:00.005Z a?b?c\n", supportLogLine(0, 5, "a\nb\rc"));
    EXPECT_EQ("2026-12-19T17:42:07.999Z GET x\n", supportLogLine(1797702127, 999, "GET x"));
    const std::string line = supportLogLine(0, 0, std::string(5000, 'x'));
    EXPECT_EQ(25 + MOST_SUPPORT_LINE_BYTES + 1, line.size());
    EXPECT_EQ("...\n", line.substr(line.size() - 4));
    // Cut before a character, never inside one.
    const std::string accents = supportLogLine(0, 0, std::string(2000, 'e') + "\xc3\xa9");
    EXPECT_EQ(std::string::npos, accents.find("\xc3..."));
}

// What a server sends can never move a terminal's cursor: C0, DEL and C1
// controls and bytes outside UTF-8 are each one "?"; other characters stay.
TEST(SupportLogLine, ShowsEveryControlAsAQuestionMark) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"a\x1b[8mb", "a?[8mb"},  // ESC
        {"a\xc2\x9b"
         "8mb",
         "a?8mb"},                       // U+009B, a terminal's CSI
        {"a\xc2\x80z\xc2\x9f", "a?z?"},  // the ends of C1
        {"a\x7f", "a?"},                 // DEL
        {"\xc2\xa0"
         "caf\xc3\xa9 \xe6\x97\xa5",
         "\xc2\xa0"
         "caf\xc3\xa9 \xe6\x97\xa5"},  // no control
        {"a\x9b"
         "b",
         "a?b"},          // a lone byte of no character
        {"a\xc2", "a?"},  // a character cut short
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
        // What turns or breaks the text around it without being seen.
        {"driver\xe2\x80\xaegpj.exe", "driver?gpj.exe"},  // U+202E, right-to-left override
        {"a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         "a?b?"},                           // U+2066 and U+2069, isolates
        {"one\xe2\x80\xa8two", "one?two"},  // U+2028, line separator
        {"\xef\xbb\xbf"
         "url=",
         "?url="},  // a byte order mark
        {"a\xe2\x80\x8f"
         "b\xd8\x9c",
         "a?b?"},  // U+200F and U+061C, marks
        {"a\xf3\xa0\x80\x81"
         "b",
         "a?b"},                                             // U+E0001, a tag
        {"\xe2\x80\x94 \xd7\x90", "\xe2\x80\x94 \xd7\x90"},  // a dash and Hebrew stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string("1970-01-01T00:00:00.000Z ") + c.shown + "\n",
                  supportLogLine(0, 0, c.text))
            << c.text;
    }
}

TEST(LoggedAddress, NeverShowsCredentialsOrAQuery) {
    EXPECT_EQ("http://updates.example.com:8080/files/online.dmg?...",
              loggedAddress(WebAddress::parse(
                  "http://user:s3cret@updates.example.com:8080/files/online.dmg?token=s3cret#x")));
    EXPECT_EQ("https://updates.example.com/online.dmg",
              loggedAddress(WebAddress::parse("https://updates.example.com/online.dmg")));
    EXPECT_EQ("http://host/notes.txt?...", shownAddressText("http://host/notes.txt?x=.dmg"));
    EXPECT_EQ("http://host/notes.txt?...", shownAddressText("http://host/notes.txt#.dmg"));
    EXPECT_EQ("http://host/online.dmg", shownAddressText("http://host/online.dmg"));
    // A redirect's Location as it came: its credentials never shown.
    const struct {
        const char* location;
        const char* shown;
    } locations[] = {
        {"http://user:pw@host/online.dmg", "http://host/online.dmg"},
        {"ftp://user:pw@host", "ftp://host"},
        {"https://a@b:pw@host:8443/x@y", "https://host:8443/x@y"},
        {"//user:pw@host/online.dmg", "//host/online.dmg"},
        {"/files/online.dmg?u=a@b", "/files/online.dmg?..."},
        {"http://host/?x=//u:p@h", "http://host/?..."},
        // Forms that browsers read as credentials all the same.
        {"http:/\\user:pass@host/online.dmg", "http:/\\host/online.dmg"},
        {"http:\\\\user:pass@host/online.dmg", "http:\\\\host/online.dmg"},
        {"http:user:pass@host/online.dmg", "http:host/online.dmg"},
        {"HTTP://user:pass@host", "HTTP://host"},
        {"http://host/files/a@b.dmg", "http://host/files/a@b.dmg"},
        {"user:pass@host/online.dmg", "user:host/online.dmg"},
    };
    for (const auto& c : locations) {
        EXPECT_EQ(c.shown, shownAddressText(c.location)) << c.location;
    }
}

class SupportLogFile : public ::testing::Test {
protected:
    void TearDown() override { closeSupportLog(); }
    std::string path() const { return m_temp.file("corvane-online-installer.log"); }
    TempDirectory m_temp{"oi-support-log"};
};

TEST_F(SupportLogFile, IsCreatedNewInPlaceOfWhateverStoodThere) {
    const std::string target = m_temp.file("target");
    writeFile(target, "not the log's");
    ASSERT_EQ(0, ::symlink(target.c_str(), path().c_str()));
    ASSERT_TRUE(openSupportLog(path()));
    logStep("one step");
    struct stat info {};
    ASSERT_EQ(0, ::lstat(path().c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    EXPECT_EQ("not the log's", readFile(target));
    const std::vector<std::string> lines = readLines(path());
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(" one step", lines[0].substr(24));
}

TEST_F(SupportLogFile, StopsAtItsBoundWithALineThatSaysSo) {
    ASSERT_TRUE(openSupportLog(path()));
    const std::string step(1000, 's');
    for (int i = 0; i < 2000; ++i) {
        logStep(step);
    }
    logFailure("after the bound");
    closeSupportLog();
    const std::string text = readFile(path());
    EXPECT_LE(text.size(), MOST_SUPPORT_LOG_BYTES);
    EXPECT_GT(text.size(), MOST_SUPPORT_LOG_BYTES - 2 * step.size());
    const std::vector<std::string> lines = readLines(path());
    EXPECT_EQ(" the log has reached its bound; later steps are not written",
              lines.back().substr(24));
    EXPECT_EQ(std::string::npos, text.find("after the bound"));
}

TEST_F(SupportLogFile, WithoutALogStepsGoNowhere) {
    logStep("nowhere");
    EXPECT_FALSE(pathExists(path()));
    EXPECT_FALSE(openSupportLog(m_temp.file("missing/folder.log")));
    logStep("nowhere either");
}

}  // namespace
