#include "SupportLog.h"
#include "TempDirectory.h"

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

TEST(LoggedAddress, NeverShowsCredentialsOrAQuery) {
    EXPECT_EQ("http://updates.example.com:8080/files/online.dmg?...",
              loggedAddress(WebAddress::parse(
                  "http://user:s3cret@updates.example.com:8080/files/online.dmg?token=s3cret#x")));
    EXPECT_EQ("https://updates.example.com/online.dmg",
              loggedAddress(WebAddress::parse("https://updates.example.com/online.dmg")));
    EXPECT_EQ("http://host/notes.txt?...", withoutQuery("http://host/notes.txt?x=.dmg"));
    EXPECT_EQ("http://host/notes.txt?...", withoutQuery("http://host/notes.txt#.dmg"));
    EXPECT_EQ("http://host/online.dmg", withoutQuery("http://host/online.dmg"));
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
