#include "PrivateFiles.h"

#include "TrustedFolder.h"

#include <wx/stdpaths.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

const char* const CACHE_FOLDER_NAME = "/corvane-online-installer";
const char* const STATE_FOLDER_NAME = "/corvane-online-installer";
const char* const LOCK_FILE_NAME = "/corvane-online-installer.lock";
const mode_t PRIVATE_FOLDER_MODE = 0700;
const char* const NEW_FILE_SUFFIX = ".new";

// An environment variable's value, empty when unset. Read on the main thread
// only; nothing sets the environment while the installer runs.
wxString environmentValue(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    return value != nullptr ? wxString::FromUTF8(value) : wxString();
}

// The base of the user's cache folders; the XDG rule ignores a relative path.
wxString cacheHome() {
    const wxString xdg = environmentValue("XDG_CACHE_HOME");
    if (xdg.StartsWith("/")) {
        return xdg;
    }
    const wxString home = environmentValue("HOME");
    return home.StartsWith("/") ? home + "/.cache" : wxString();
}

// The base of the user's state folders: $XDG_STATE_HOME, else
// ~/.local/state; on macOS the user's Application Support folder.
wxString stateHome() {
    const wxString home = environmentValue("HOME");
#ifdef __APPLE__
    return home.StartsWith("/") ? home + "/Library/Application Support" : wxString();
#else
    const wxString xdg = environmentValue("XDG_STATE_HOME");
    if (xdg.StartsWith("/")) {
        return xdg;
    }
    return home.StartsWith("/") ? home + "/.local/state" : wxString();
#endif
}

bool isOwnRealDirectory(const wxString& path) {
    struct stat info;
    return ::lstat(path.fn_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

}  // namespace

wxString temporaryDirectory() { return wxStandardPaths::Get().GetTempDir(); }

wxString privateDirectory(const wxString& path) {
    const wxString trusted = trustedFolder(path);
    return !trusted.empty() && isOwnRealDirectory(trusted) ? trusted : wxString();
}

wxString userCacheFolder() {
    const wxString base = cacheHome();
    if (base.empty()) {
        return wxString();
    }
    // The base may be missing on a new account; the folder is made below it.
    ::mkdir(base.fn_str(), PRIVATE_FOLDER_MODE);
    const wxString folder = base + CACHE_FOLDER_NAME;
    ::mkdir(folder.fn_str(), PRIVATE_FOLDER_MODE);
    // A link in the base's place is resolved; one in the folder's is refused.
    return isOwnRealDirectory(folder) ? privateDirectory(folder) : wxString();
}

wxString userStateFolder() {
    const wxString base = stateHome();
    if (base.empty()) {
        return wxString();
    }
    // Made as needed, each missing folder on the way the user's alone.
    ::mkdir(wxString(base.BeforeLast('/')).fn_str(), PRIVATE_FOLDER_MODE);
    ::mkdir(base.fn_str(), PRIVATE_FOLDER_MODE);
    const wxString folder = base + STATE_FOLDER_NAME;
    ::mkdir(folder.fn_str(), PRIVATE_FOLDER_MODE);
    return isOwnRealDirectory(folder) ? privateDirectory(folder) : wxString();
}

wxString downloadFolder(std::string* why) {
    const wxString temporary = temporaryDirectory();
    const wxString privateTemporary = privateDirectory(temporary);
    std::string reason = "the temporary directory, which is private";
    wxString folder = privateTemporary;
    if (folder.empty()) {
        folder = userCacheFolder();
        reason = "other users can change the temporary directory " + temporary.utf8_string() +
                 (folder.empty() ? ", and no private cache folder of the user's was found"
                                 : ": the user's cache folder");
    }
    if (why != nullptr) {
        *why = reason;
    }
    return folder;
}

int openOwnRegularFile(const wxString& path, int flags, int mode) {
    const int fd = ::open(path.fn_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readOwnFile(const wxString& path, std::size_t mostBytes, std::string* text) {
    const int fd = openOwnRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    text->clear();
    char buffer[4096];
    bool read = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            read = got == 0;
            break;
        }
        if (static_cast<std::size_t>(got) > mostBytes - text->size()) {
            read = false;
            break;
        }
        text->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return read;
}

bool replaceFileWhole(const wxString& path, const std::string& text) {
    // The new file is made afresh: whatever a run that ended half-way left
    // under its name goes first.
    const wxString newPath = path + NEW_FILE_SUFFIX;
    ::unlink(newPath.fn_str());
    const int fd = openOwnRegularFile(newPath, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(newPath.fn_str(), path.fn_str()) != 0) {
        ::unlink(newPath.fn_str());
        return false;
    }
    return true;
}

bool lockInstallerRuns(const wxString& folder) {
    // Deliberately left open: the lock lasts as long as the process, and no
    // program the installer starts inherits it.
    const int fd = openOwnRegularFile(folder + LOCK_FILE_NAME, O_RDWR | O_CREAT);
    if (fd < 0) {
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    return true;
}

bool identityOf(int fd, FileIdentity* identity) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    identity->device = info.st_dev;
    identity->inode = info.st_ino;
    return true;
}

bool pathNamesFile(const wxString& path, const FileIdentity& identity) {
    struct stat info;
    return ::lstat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == identity.device && info.st_ino == identity.inode;
}
