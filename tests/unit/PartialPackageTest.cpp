/*
 * Checks how a partly downloaded package is kept for a later run to continue. Beside the partial
 * file lies a record of where it came from, and both paths are derived from the package's path.
 * The tests take the record through its text form and back, then through the disk, where a link is
 * not accepted in its place. The last test ages partials and checks that a stale one goes together
 * with its record.
 */
#include "PartialPackage.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>

namespace {

// The size is the last thing in the record's text, which the broken texts below rely on when they
// cut at the last "2000000".
const PartialRecord RECORD{"http://updates.example.com/online.dmg",
                           "https://cdn.example.com/files/online.dmg", "\"5f3a-1e8480\"", 2000000};

TEST(PartialRecord, ReadsBackWhatWasWrittenAndNothingElse) {
    const std::optional<PartialRecord> read = parsePartialRecord(partialRecordText(RECORD));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(RECORD.requested, read->requested);
    EXPECT_EQ(RECORD.answered, read->answered);
    EXPECT_EQ(RECORD.validator, read->validator);
    EXPECT_EQ(RECORD.size, read->size);
    const std::string whole = partialRecordText(RECORD);
    // A record cut short by one character, its final newline, must not read back, nor one with
    // more behind it or another heading. The size must be plain digits, above zero and within
    // range.
    for (const std::string& broken :
         {std::string(), whole.substr(0, whole.size() - 1), whole + "more\n",
          "another heading\n" + whole.substr(whole.find('\n') + 1),
          whole.substr(0, whole.rfind("2000000")) + "+2000000\n",
          whole.substr(0, whole.rfind("2000000")) + "0\n",
          whole.substr(0, whole.rfind("2000000")) + "99999999999999999999\n"}) {
        EXPECT_FALSE(parsePartialRecord(broken).has_value()) << broken;
    }
}

// Each test gets a new fixture and so an empty directory of its own.
class PartialFiles : public ::testing::Test {
protected:
    std::string package() const { return m_temp.file("online.dmg"); }
    std::string partial() const { return partialPathOf(package()); }
    std::string record() const { return partialRecordPathOf(package()); }
    TempDirectory m_temp{"oi-partial"};
};

TEST_F(PartialFiles, RecordIsTheUsersOwnFileAlone) {
    ASSERT_TRUE(keepPartialRecord(package(), RECORD));
    struct stat info {};
    ASSERT_EQ(0, ::lstat(record().c_str(), &info));
    // The mask keeps the set-id and sticky bits in view, so the mode must be exactly read and
    // write for the owner.
    EXPECT_EQ(0600u, info.st_mode & 07777);
    EXPECT_TRUE(readPartialRecord(package()).has_value());
    // A link in its place is no record, even to a good one.
    const std::string elsewhere = m_temp.file("elsewhere");
    ASSERT_EQ(0, ::rename(record().c_str(), elsewhere.c_str()));
    // The link leads to the very record that was just read, so being a link is the only reason
    // left to refuse it.
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), record().c_str()));
    EXPECT_FALSE(readPartialRecord(package()).has_value());
}

TEST_F(PartialFiles, OldOrForeignPartialsAreRemovedAtStart) {
    // Taken once, so that the ages set and the ages judged are measured from the same moment.
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* name;
        std::time_t age;  // of the partial
        bool link;        // the partial is a link
        bool removed;
        bool recorded = true;  // without a record no run could continue it
    } cases[] = {
        {"fresh", 60, false, false},
        {"thirteen_days", 13 * 24 * 3600, false, false},
        {"fifteen_days", 15 * 24 * 3600, false, true},
        {"a_link", 60, true, true},
        {"without_a_record", 60, false, true, false},
    };
    for (const auto& c : cases) {
        // Rows share the paths, and what a row keeps would get in the way of the next: symlink
        // fails where a file already exists.
        removePartial(package());
        if (c.recorded) {
            ASSERT_TRUE(keepPartialRecord(package(), RECORD));
        }
        if (c.link) {
            ASSERT_EQ(0, ::symlink(m_temp.file("nowhere").c_str(), partial().c_str()));
        } else {
            writeFile(partial(), "bytes");
            // Sets the modification time back, since a file just written would count as new.
            // Thirteen days (1123200 seconds) is kept and fifteen (1296000) is not.
            const utimbuf times{now - c.age, now - c.age};
            ASSERT_EQ(0, ::utime(partial().c_str(), &times));
        }
        removeStalePartial(package(), now);
        EXPECT_EQ(!c.removed, pathExists(partial())) << c.name;
        // The record shares the partial's fate, so none is left that describes a file no longer
        // there.
        EXPECT_EQ(!c.removed && c.recorded, pathExists(record())) << c.name;
    }
}

}  // namespace
