// Which folder the package goes to, for folders that other users can or
// cannot change; as root, who can make folders of every kind and owner.
#include "PrivateFiles.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const uid_t OTHER_USER = 65534;  // nobody
const char* const CACHE_FOLDER = "/corvane-online-installer";

// Sets TMPDIR and XDG_CACHE_HOME for the life of the object.
class FolderEnvironment {
public:
    FolderEnvironment(const std::string& temporary, const std::string& cacheHome) {
        for (const char* name : {"TMPDIR", "TMP", "TEMP", "XDG_CACHE_HOME"}) {
            if (const char* value = std::getenv(name)) {
                m_saved.emplace_back(name, value);
            }
            ::unsetenv(name);
        }
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    }
    ~FolderEnvironment() {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_CACHE_HOME");
        for (const auto& [name, value] : m_saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    FolderEnvironment(const FolderEnvironment&) = delete;
    FolderEnvironment& operator=(const FolderEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// One folder above the candidate, made with this mode and owner.
struct Above {
    mode_t mode;
    uid_t owner;
};

struct FolderCase {
    const char* name;
    Above above;
    bool viaLink;  // the candidate is named through a link that lies beside "above"
    bool trusted;
};

const FolderCase FOLDER_CASES[] = {
    {"private_all_the_way", {0755, 0}, false, true},
    {"open_folder_above", {0777, 0}, false, false},
    {"sticky_folder_above", {01777, 0}, false, true},
    {"group_writable_folder_above", {0775, 0}, false, false},
    {"another_users_folder_above", {0755, OTHER_USER}, false, false},
    {"link_to_a_private_folder", {0755, 0}, true, true},
    {"link_into_an_open_folder", {0777, 0}, true, false},
};

class DownloadFolderChoice : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "folders of another user need root";
        }
        ASSERT_EQ(0, ::chmod(m_temp.path().c_str(), 0755));
    }

    // "<temp>/<name>/above/folder" as the case makes it, 0700 and the user's;
    // the path that names it (a link to it where the case says so).
    std::string makeCandidate(const std::string& name) {
        const std::string base = m_temp.file(name);
        const std::string above = base + "/above";
        const std::string folder = above + "/folder";
        EXPECT_EQ(0, ::mkdir(base.c_str(), 0755));
        EXPECT_EQ(0, ::mkdir(above.c_str(), 0700));
        EXPECT_EQ(0, ::mkdir(folder.c_str(), 0700));
        EXPECT_EQ(0, ::chown(above.c_str(), GetParam().above.owner, 0));
        EXPECT_EQ(0, ::chmod(above.c_str(), GetParam().above.mode));
        if (!GetParam().viaLink) {
            return folder;
        }
        const std::string link = base + "/link";
        EXPECT_EQ(0, ::symlink(folder.c_str(), link.c_str()));
        return link;
    }
    std::string resolved(const std::string& name) const {
        return m_temp.file(name) + "/above/folder";
    }

    TempDirectory m_temp{"oi-folders"};
};

TEST_P(DownloadFolderChoice, TemporaryDirectoryIsUsedOnlyWhenTrusted) {
    const std::string temporary = makeCandidate("tmp");
    const std::string cacheHome = m_temp.file("cache");
    ASSERT_EQ(0, ::mkdir(cacheHome.c_str(), 0700));
    const FolderEnvironment environment(temporary, cacheHome);
    const std::string expected = GetParam().trusted ? resolved("tmp") : cacheHome + CACHE_FOLDER;
    EXPECT_EQ(expected, downloadFolder());
}

TEST_P(DownloadFolderChoice, CacheFolderIsUsedOnlyWhenTrustedAndNothingElse) {
    const std::string shared = m_temp.file("shared");
    ASSERT_EQ(0, ::mkdir(shared.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    const std::string cacheHome = makeCandidate("cache");
    const FolderEnvironment environment(shared, cacheHome);
    // Neither folder private: none at all, and nothing is written.
    const std::string expected = GetParam().trusted ? resolved("cache") + CACHE_FOLDER : "";
    EXPECT_EQ(expected, downloadFolder());
}

INSTANTIATE_TEST_SUITE_P(Folders, DownloadFolderChoice, ::testing::ValuesIn(FOLDER_CASES),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
