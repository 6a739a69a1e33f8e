#include "PrivateFiles.h"

#include "TextLines.h"
#include "TrustedFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

const char* const INSTALLER_FOLDER_NAME = "/" OI_COMMAND_NAME;
const char* const CACHE_HOME_VARIABLE = "XDG_CACHE_HOME";
const char* const CACHE_BELOW_HOME = "/.cache";
const char* const LOCK_FILE_NAME = "/" OI_COMMAND_NAME ".lock";
const mode_t PRIVATE_FOLDER_MODE = 0700;
const char* const NEW_FILE_SUFFIX = ".new";
// Where the user's state goes: macOS has a folder of its own for it.
#ifdef __APPLE__
const char* const STATE_HOME_VARIABLE = "";
const char* const STATE_BELOW_HOME = "/Library/Application Support";
#else
const char* const STATE_HOME_VARIABLE = "XDG_STATE_HOME";
const char* const STATE_BELOW_HOME = "/.local/state";
#endif

// An environment variable's value, empty when unset. Read on the main thread
// only; nothing sets the environment while the installer runs.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    return value != nullptr ? std::string(value) : std::string();
}

// Where the user keeps a kind of files: the folder that the variable names,
// else the one below $HOME (a relative value counts as none, as the XDG rule
// says); and the folder above it that must exist already, the variable's
// parent or the home. Nothing above that is ever made: a user without a
// home (HOME=/nonexistent) gets no folder, not a home.
struct BaseFolder {
    std::string existing;  // empty: there is none
    std::string base;
};

BaseFolder baseFolder(const char* variable, const char* belowHome) {
    const std::string set = environmentValue(variable);
    const std::string home = environmentValue("HOME");
    if (startsWith(set, "/")) return {set.substr(0, std::max<std::size_t>(set.rfind('/'), 1)), set};
    if (startsWith(home, "/")) return {home, home + belowHome};
    return {};
}

bool isOwnRealDirectory(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The installer's folder in the base, made as needed with each missing folder
// on the way below the one that must exist the user's alone; a link in the
// base's place is resolved, one in the folder's refused.
std::string installerFolderIn(const BaseFolder& folders) {
    if (folders.existing.empty() || !isDirectory(folders.existing)) return std::string();
    std::size_t next = folders.existing.size();
    while (next != std::string::npos) {
        next = folders.base.find('/', next + 1);
        ::mkdir(folders.base.substr(0, next).c_str(), PRIVATE_FOLDER_MODE);
    }
    const std::string folder = folders.base + INSTALLER_FOLDER_NAME;
    ::mkdir(folder.c_str(), PRIVATE_FOLDER_MODE);
    return isOwnRealDirectory(folder) ? privateDirectory(folder) : std::string();
}

}  // namespace

std::string temporaryDirectory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        std::string value = environmentValue(name);
        while (value.size() > 1 && endsWith(value, "/")) value.pop_back();
        if (!value.empty() && isDirectory(value)) return value;
    }
    return "/tmp";
}

std::string privateDirectory(const std::string& path) {
    const std::string trusted = trustedFolder(path);
    return !trusted.empty() && isOwnRealDirectory(trusted) ? trusted : std::string();
}

std::string userCacheFolder() {
    return installerFolderIn(baseFolder(CACHE_HOME_VARIABLE, CACHE_BELOW_HOME));
}

std::string shownCacheFolder() {
    return std::string("~") + CACHE_BELOW_HOME + INSTALLER_FOLDER_NAME;
}

std::string userStateFolder() {
    return installerFolderIn(baseFolder(STATE_HOME_VARIABLE, STATE_BELOW_HOME));
}

std::string downloadFolder(std::string* why) {
    const std::string temporary = temporaryDirectory();
    std::string reason = "the temporary directory, which is private";
    std::string folder = privateDirectory(temporary);
    if (folder.empty()) {
        folder = userCacheFolder();
        reason = "other users can change the temporary directory " + temporary +
                 (folder.empty() ? ", and no private cache folder of the user's was found"
                                 : ": the user's cache folder");
    }
    if (why != nullptr) *why = reason;
    return folder;
}

int openOwnRegularFile(const std::string& path, int flags, int mode) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !isOwnSingleFile(info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isOwnSingleFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

bool readOwnFile(const std::string& path, std::size_t mostBytes, std::string* text) {
    const int fd = openOwnRegularFile(path, O_RDONLY);
    const bool read = fd >= 0 && readAll(fd, mostBytes, text);
    if (fd >= 0) ::close(fd);
    return read;
}

bool replaceFileWhole(const std::string& path, const std::string& text) {
    // The new file is made afresh: whatever a run that ended half-way left
    // under its name goes first.
    const std::string newPath = path + NEW_FILE_SUFFIX;
    ::unlink(newPath.c_str());
    const int fd = openOwnRegularFile(newPath, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(newPath.c_str(), path.c_str()) != 0) {
        ::unlink(newPath.c_str());
        return false;
    }
    return true;
}

RunLock lockInstallerRuns(const std::string& folder) {
    // Deliberately left open: the lock lasts as long as the process, and no
    // program the installer starts inherits it. A record lock, whose holder
    // the system names: no file content can point at another process.
    const int fd = openOwnRegularFile(folder + LOCK_FILE_NAME, O_RDWR | O_CREAT);
    if (fd < 0) return RunLock();
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) == 0 || (errno != EACCES && errno != EAGAIN)) return RunLock();
    RunLock held{false, 0};
    if (::fcntl(fd, F_GETLK, &whole) == 0 && whole.l_type != F_UNLCK) held.holder = whole.l_pid;
    ::close(fd);
    return held;
}

std::optional<FileIdentity> identityOf(int fd) {
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool pathNamesFile(const std::string& path, const FileIdentity& identity) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == identity.device && info.st_ino == identity.inode;
}
