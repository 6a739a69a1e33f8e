// Where the package goes on a shared machine, one run per user, and a package
// that cannot be saved.
#include "ChildProcess.h"
#include "GuiTestSupport.h"
#include "UsbDevices.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

const std::string ALREADY_RUNNING =
    shownMessage("Warning", WARNING_STYLE, "The Corvane Driver Installer is already running.");
const char* const CACHE_FOLDER = "/corvane-online-installer";
const int OTHER_USER = 65534;  // nobody

std::string savedToMessage(const std::string& path) {
    return shownMessage("Warning", WARNING_STYLE,
                        "The Corvane driver could not be saved to " + path +
                            ".\nPlease check the free disk space and run the installer again.");
}

struct stat statusOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info;
}

class DownloadFolder : public EndToEnd {};

TEST_F(DownloadFolder, SecondRunOfTheUserGivesWayAndTouchesNothing) {
    const std::string content = package(1000);
    serve(packageAddress(), slowPackage(content));
    InstallerRun first(recordingOptions(m_temp.path()));
    const std::string window = screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    InstallerRun second(recordingOptions(m_temp.path()));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, second.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{ALREADY_RUNNING}, second.messages());
    expectOpenedWhole(first, content);
    EXPECT_EQ(3u, m_server.requests().size());  // the second run asked nothing
}

// A lock on the lock file held by another program of the same user: the
// run gives way as to an installer, and that program is never signalled.
TEST_F(DownloadFolder, AnotherProgramHoldingTheLockIsNeverSignalled) {
    const std::string ready = m_temp.file("holder-ready");
    ChildProcess holder;
    holder.command = {"python3", "-c",
                      "import fcntl, os, sys, time\n"
                      "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                      "fcntl.lockf(fd, fcntl.LOCK_EX)\n"
                      "open(sys.argv[2], 'w').close()\n"
                      "time.sleep(120)\n",
                      m_temp.file("corvane-online-installer.lock"), ready};
    const pid_t pid = startChild(holder);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pathExists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(pathExists(ready));
    m_server.setScript({ScriptedResponse::ok(CORVANE_LIST)});
    InstallerRun run(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{ALREADY_RUNNING}, run.messages());
    int status = 0;
    EXPECT_EQ(0, ::waitpid(pid, &status, WNOHANG)) << "the lock's holder was ended";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

TEST_F(DownloadFolder, KilledRunBlocksNoOtherRun) {
    m_server.setScript({ScriptedResponse::silence()});
    {
        InstallerRun killed(options());
        ASSERT_TRUE(m_server.waitForRequests(1, WINDOW_TIMEOUT_MS));
    }  // killed here, in the middle of its device check
    m_server.setScript({ScriptedResponse::ok("")});
    InstallerRun next(options());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, next.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage("Warning", WARNING_STYLE, SERVER_PROBLEM_TEXT)},
              next.messages());
}

// The package folder is a filesystem of its own, mounted by the given command
// (the folder is "$0" there) in a private mount namespace; what it holds at
// the end is listed beside it. Only the installer is given it as TMPDIR:
// umockdev's files stay where they are.
InstallerRun::Options onOwnFilesystem(InstallerRun::Options run, const std::string& folder,
                                      std::string mount) {
    const std::string support = "SUPPORT";
    const std::size_t at = mount.find(support);
    if (at != std::string::npos) {
        mount.replace(at, support.size(), OI_TEST_SUPPORT_DIRECTORY);
    }
    run.wrapper = {"unshare",
                   "-m",
                   "sh",
                   "-c",
                   mount +
                       " || exit 99; TMPDIR=\"$0\" \"$@\"; status=$?; "
                       "ls -A \"$0\" >\"$0.left\"; umount \"$0\"; exit $status",
                   folder};
    return run;
}

struct UnsavedCase {
    const char* name;
    const char* mount;  // SUPPORT: the tests' support folder
    const char* left;   // what the folder holds at the end
};

const UnsavedCase UNSAVED_CASES[] = {
    {"full_disk", "mount -t tmpfs -o size=256k,mode=0700 tmpfs \"$0\"",
     "corvane-online-installer.lock\n"},
    {"read_only_folder", "mount -t tmpfs -o ro,mode=0700 tmpfs \"$0\"", ""},
    // Every write is taken, the fsync after the last one fails: a disk that
    // fails what the kernel had already taken into its cache.
    {"sync_fails",
     "mkdir -m 0700 \"$0.backing\" && \"SUPPORT/failing-sync-fs\" \"$0.backing\" \"$0\"",
     "corvane-online-installer.lock\n"},
};

class UnsavedPackage : public EndToEnd, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(UnsavedPackage, GetsTheSavedToMessageAndLeavesNoPartialFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a filesystem needs root";
    }
    const std::string folder = m_temp.file("small");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    serve(packageAddress(), ScriptedResponse::ok(package(1000000)));
    InstallerRun run(onOwnFilesystem(recordingOptions(m_temp.path()), folder, GetParam().mount));
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{savedToMessage(folder + "/online.dmg")}, run.messages());
    EXPECT_EQ(GetParam().left, readFile(folder + ".left"));
    EXPECT_EQ("", opened());
}

INSTANTIATE_TEST_SUITE_P(Folders, UnsavedPackage, ::testing::ValuesIn(UNSAVED_CASES),
                         [](const ::testing::TestParamInfo<UnsavedCase>& info) {
                             return std::string(info.param.name);
                         });

// TMPDIR is the user's own folder, but inside one that every user may write
// (not sticky): another user renames it away during the download and puts a
// folder of theirs with a package of theirs in its place. The installer never
// used that folder: the package went to the user's cache folder.
TEST_F(DownloadFolder, FolderThatAnotherUserCanSwapIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's swap needs root";
    }
    ASSERT_EQ(0, ::chmod(m_temp.path().c_str(), 0755));
    const std::string open = m_temp.file("open");
    const std::string temporary = open + "/tmp";
    const std::string cacheHome = m_temp.file("cache");
    for (const std::string& folder : {open, temporary, cacheHome}) {
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    }
    ASSERT_EQ(0, ::chmod(open.c_str(), 0777));
    const std::string content = package(1000);
    serve(packageAddress(), slowPackage(content));
    // Only the installer is given it as TMPDIR: umockdev's files stay apart.
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.wrapper = {"env", "TMPDIR=" + temporary};
    options.environment["XDG_CACHE_HOME"] = cacheHome;
    InstallerRun run(options);
    ASSERT_FALSE(screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS).empty());
    EXPECT_EQ("", runCommand("setpriv --reuid=" + std::to_string(OTHER_USER) + " --regid=" +
                             std::to_string(OTHER_USER) + " --clear-groups -- sh -c '" +
                             "mv \"$0/tmp\" \"$0/moved\" && mkdir \"$0/tmp\" && " +
                             "echo planted >\"$0/tmp/online.dmg\" && echo swapped >&2' '" + open +
                             "' 2>&1 >/dev/null | grep -v swapped"));
    EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
    EXPECT_TRUE(run.messages().empty());
    const std::string package = cacheHome + CACHE_FOLDER + "/online.dmg";
    EXPECT_EQ("ARG:" + package + "\n", opened());
    EXPECT_TRUE(readFile(package) == content);
    EXPECT_EQ("planted\n", readFile(temporary + "/online.dmg"));
    EXPECT_FALSE(pathExists(open + "/moved/online.dmg"));
}

// A second user on a machine whose temporary directory is shared (sticky,
// writable by all), after a run of root's left its package and its device log
// there.
class SharedTemporaryDirectory : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "running as a second user needs root";
        }
        m_shared = m_temp.file("shared");
        ASSERT_EQ(0, ::mkdir(m_shared.c_str(), 0700));
        ASSERT_EQ(0, ::chmod(m_temp.path().c_str(), 0755));
        ASSERT_EQ(0, ::chmod(m_shared.c_str(), 01777));
        m_rootsPackage = m_shared + "/online.dmg";
        writeFile(m_rootsPackage, "root's package");
        ASSERT_EQ(0, ::chmod(m_rootsPackage.c_str(), 0600));
        m_rootsLog = m_shared + "/connectedDevicesLibusb.txt";
        writeFile(m_rootsLog, "root's log");
        ASSERT_EQ(0, ::chmod(m_rootsLog.c_str(), 0666));  // writable, yet not the user's
        // What the other user must read or write lies in the shared directory.
        m_corvaneFile = m_shared + "/corvane.umockdev";
        writeFile(m_corvaneFile, umockdevUsbDevice(2, CORVANE_VENDOR, CORVANE_PRODUCT));
        ASSERT_EQ(0, ::chmod(m_corvaneFile.c_str(), 0644));
    }
    InstallerRun::Options otherUsersRun() {
        InstallerRun::Options run = recordingOptions(m_shared);
        run.arguments = {"-v"};
        run.runAsUser = OTHER_USER;
        run.environment["OI_TEST_OPEN_RECORD"] = m_shared + "/opened";
        return run;
    }
    std::string openedByOtherUser() const { return readFile(m_shared + "/opened"); }
    void expectRootsFilesUntouched() {
        EXPECT_EQ("root's package", readFile(m_rootsPackage));
        EXPECT_EQ("root's log", readFile(m_rootsLog));
    }

    std::string m_shared;
    std::string m_rootsPackage;
    std::string m_rootsLog;
};

TEST_F(SharedTemporaryDirectory, SecondUserDownloadsIntoItsOwnCacheFolder) {
    const std::string cacheHome = m_temp.file("cache");
    ASSERT_EQ(0, ::mkdir(cacheHome.c_str(), 0700));
    ASSERT_EQ(0, ::chown(cacheHome.c_str(), OTHER_USER, OTHER_USER));
    const std::string content = package(300000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun::Options options = otherUsersRun();
    options.environment["XDG_CACHE_HOME"] = cacheHome;
    InstallerRun run(options);
    EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
    EXPECT_TRUE(run.messages().empty());
    const std::string folder = cacheHome + CACHE_FOLDER;
    EXPECT_EQ("ARG:" + folder + "/online.dmg\n", openedByOtherUser());
    EXPECT_TRUE(readFile(folder + "/online.dmg") == content);
    EXPECT_EQ(static_cast<uid_t>(OTHER_USER), statusOf(folder + "/online.dmg").st_uid);
    EXPECT_EQ(0700u, statusOf(folder).st_mode & 07777);
    EXPECT_EQ("Device detected by libusb:\nVID=0xc0a7 PID=0x0d11\n",
              readFile(folder + "/connectedDevicesLibusb.txt"));
    EXPECT_EQ(0600u, statusOf(folder + "/connectedDevicesLibusb.txt").st_mode & 07777);
    expectRootsFilesUntouched();
}

// Without a private folder of its own (no home, a temporary directory that
// others can write, sticky or not) the run ends before it writes or asks for
// anything, and says which folder and what to do.
TEST_F(SharedTemporaryDirectory, WithoutAPrivateFolderNothingIsWrittenOrFetched) {
    serve(packageAddress(), ScriptedResponse::ok(package(300000)));
    for (const mode_t mode : {01777, 0777}) {
        ASSERT_EQ(0, ::chmod(m_shared.c_str(), mode));
        InstallerRun::Options options = otherUsersRun();
        options.environment["HOME"] = "/nonexistent";
        InstallerRun run(options);
        ASSERT_TRUE(answer("Warning", "Return"));
        EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
        const std::string expected = shownMessage(
            "Warning", WARNING_STYLE,
            "The Corvane driver cannot be downloaded safely: other users can change " + m_shared +
                ", and no folder of your own was found for it.\nPlease set TMPDIR to a folder "
                "that only you can write to and run the installer again.");
        EXPECT_EQ(std::vector<std::string>{expected}, run.messages()) << std::oct << mode;
        EXPECT_EQ("", openedByOtherUser());
        expectRootsFilesUntouched();
        EXPECT_FALSE(pathExists(m_shared + "/corvane-online-installer.lock"));
    }
    EXPECT_TRUE(m_server.requests().empty()) << "nothing is fetched";
}

// A user without a home (Debian's HOME=/nonexistent), root among them, gets
// no folder made for her above the cache and state folders: nowhere to put
// the package is said as above, and a signed run whose temporary directory
// is private opens its package without a state folder, and says so.
TEST_F(SharedTemporaryDirectory, NoHomeIsEverMade) {
    const std::string home = m_temp.file("nonexistent");
    serve(packageAddress(), ScriptedResponse::ok(package(300000)));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    options.wrapper = {"env", "TMPDIR=" + m_shared};
    options.environment["HOME"] = home;
    options.environment["XDG_CACHE_HOME"] = "";
    options.environment["XDG_STATE_HOME"] = "";
    {
        InstallerRun run(options);
        ASSERT_TRUE(answer("Warning", "Return"));
        EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
        EXPECT_EQ(1u, run.messages().size());
    }
    EXPECT_FALSE(pathExists(home));

    const std::string content = package(200000);
    serve(packageAddress(), ScriptedResponse::ok(content));
    options.wrapper.clear();
    options.environment["OI_TEST_PACKAGE_PUBLIC_KEY"] =
        "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
    InstallerRun run(options);
    // The sample key signs nothing here: what counts is the folder, not the verdict.
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS)) << run.standardError();
    EXPECT_NE(std::string::npos, run.standardError().find("no private state folder"))
        << run.standardError();
    EXPECT_FALSE(pathExists(home));
}

}  // namespace
