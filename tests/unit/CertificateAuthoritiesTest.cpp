// The certificate authorities a build brings along are read from beside the
// program, and only from a file and folders that no other user can change.
#include "CertificateAuthorities.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const uid_t OTHER_USER = 65534;  // nobody
// Both are relative to the root. Seen from the program's folder, the first is under "../share" and
// the second is a folder right beside the program.
const char* const INSTALLED = "share/corvane-online-installer";
const char* const BUILD_TREE = "bin/corvane-online-installer";

// A program at "<root>/bin/installer", with bundles laid out beside it.
struct LayoutCase {
    const char* name;
    std::function<void(const TempDirectory& root)> lay;
    // The text expected back; empty when no bundle may be accepted.
    const char* read;
};

// Creates one level after another: "share/x" makes "<root>/share", then "<root>/share/x". mkdir's
// result is ignored because a level may already be there, as "bin" is when BUILD_TREE is laid.
void makeFolders(const TempDirectory& root, const std::string& folder) {
    std::string path = root.path();
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t slash = folder.find('/', start);
        path += "/" + folder.substr(start,
                                    slash == std::string::npos ? std::string::npos : slash - start);
        ::mkdir(path.c_str(), 0755);
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
}

void bundle(const TempDirectory& root, const std::string& folder, const std::string& text) {
    makeFolders(root, folder);
    writeFile(root.file(folder + "/ca-bundle.pem"), text);
}

const LayoutCase LAYOUT_CASES[] = {
    {"none", [](const TempDirectory&) {}, ""},
    {"installed", [](const TempDirectory& root) { bundle(root, INSTALLED, "installed"); },
     "installed"},
    {"in_the_build_tree", [](const TempDirectory& root) { bundle(root, BUILD_TREE, "built"); },
     "built"},
    {"the_installed_one_first",
     [](const TempDirectory& root) {
         bundle(root, INSTALLED, "installed");
         bundle(root, BUILD_TREE, "built");
     },
     "installed"},
    {"installed_writable_by_others",
     [](const TempDirectory& root) {
         bundle(root, INSTALLED, "installed");
         ::chmod(root.file(std::string(INSTALLED) + "/ca-bundle.pem").c_str(), 0666);
         // A refused file does not end the search: the second bundle is the one expected.
         bundle(root, BUILD_TREE, "built");
     },
     "built"},
    {"installed_folder_writable_by_others",
     [](const TempDirectory& root) {
         // The file keeps its own mode here. Write access to the folder is enough to replace the
         // file, so the bundle must be refused all the same.
         bundle(root, INSTALLED, "installed");
         ::chmod(root.file(INSTALLED).c_str(), 0777);
     },
     ""},
    {"another_users",
     [](const TempDirectory& root) {
         bundle(root, INSTALLED, "installed");
         // Giving a file away needs a privileged process; without one this assertion fails. It
         // returns from the lambda only, so the test still goes on to its comparison.
         ASSERT_EQ(0, ::chown(root.file(std::string(INSTALLED) + "/ca-bundle.pem").c_str(),
                              OTHER_USER, OTHER_USER));
     },
     ""},
    {"a_link_into_a_folder_others_can_write",
     [](const TempDirectory& root) {
         // The folder that holds the link is in order, and only the target's folder is open to
         // others. Code that checked just the link's folder could return "planted".
         makeFolders(root, "shared");
         ::chmod(root.file("shared").c_str(), 0777);
         writeFile(root.file("shared/planted.pem"), "planted");
         makeFolders(root, INSTALLED);
         ASSERT_EQ(0, ::symlink(root.file("shared/planted.pem").c_str(),
                                root.file(std::string(INSTALLED) + "/ca-bundle.pem").c_str()));
     },
     ""},
    {"empty", [](const TempDirectory& root) { bundle(root, INSTALLED, ""); }, ""},
    {"larger_than_the_bound",
     [](const TempDirectory& root) {
         // One byte over the limit: the bundle must be refused whole, not cut to the allowed size.
         bundle(root, INSTALLED, std::string(MOST_CA_BUNDLE_BYTES + 1, 'x'));
     },
     ""},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, BundleIsReadFromBesideTheProgramWhereNoOtherUserCanChangeIt) {
    TempDirectory root("oi-authorities");
    makeFolders(root, "bin");
    GetParam().lay(root);
    EXPECT_EQ(GetParam().read, installedCertificateAuthorities(root.file("bin/installer")));
}

INSTANTIATE_TEST_SUITE_P(Folders, Layout, ::testing::ValuesIn(LAYOUT_CASES),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, which binds the names in
                             // LAYOUT_CASES.
                             return std::string(info.param.name);
                         });

}  // namespace
