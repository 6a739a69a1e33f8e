#pragma once

#include "FileBytes.h"

// Where the installer keeps its files, and how it opens them: the package,
// the device log and the lock that keeps a second run of the same user out.
// Paths are the system's bytes, as open(2) takes them.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

// The first of TMPDIR, TMP and TEMP that names a directory, else "/tmp"; no
// trailing separator.
std::string temporaryDirectory();

// The directory's path, its links resolved, when it is this user's alone:
// owned by the user, writable by nobody else, in a trusted folder (see
// trustedFolder). Empty otherwise: a sticky /tmp is not private, macOS's
// per-user temporary directory is.
std::string privateDirectory(const std::string& path);

// The installer's folder in $XDG_CACHE_HOME (or ~/.cache), and the one in
// $XDG_STATE_HOME (or ~/.local/state; on macOS ~/Library/Application
// Support) for what outlasts a run and a cleaned cache: "<base>/"
// OI_COMMAND_NAME, made with mode 0700 if need be. Empty unless it is a real
// directory (not a link) and private.
std::string userCacheFolder();
// Where userCacheFolder is without XDG_CACHE_HOME, as a user writes it
// ("~/.cache/corvane-online-installer").
std::string shownCacheFolder();
std::string userStateFolder();

// Where the package, the logs and the lock go: the temporary directory when
// it is private, else the user's cache folder; empty when neither is (then
// nothing may be written at all). why, if given, gets the reason for the log.
std::string downloadFolder(std::string* why = nullptr);

// Opens this user's regular file with a single link, never following a link
// nor blocking on a FIFO or a device; flags are open(2)'s, mode that of a file
// it creates. -1 when there is no such file or it cannot be opened.
int openOwnRegularFile(const std::string& path, int flags, int mode = 0600);

// Whether lstat's or fstat's status is that of this user's regular file with
// a single link: no other name reaches it, no one else owns it.
bool isOwnSingleFile(const struct stat& info);

// Reads a file that openOwnRegularFile opens, whole (see readAll).
bool readOwnFile(const std::string& path, std::size_t mostBytes, std::string* text);

// Puts text in the file at path whole: written and made durable beside it,
// then renamed over it, so that a run that ends half-way leaves the old file.
bool replaceFileWhole(const std::string& path, const std::string& text);

// The lock of the installer's runs in a folder, as lockInstallerRuns found it.
struct RunLock {
    bool taken = true;  // false only when another process holds it
    pid_t holder = 0;   // not taken: that process, as the system names it (0: unknown)
};

// Takes the lock of the installer's runs in folder until the process ends. A
// lock file that cannot be had (another user's planted there, an unwritable
// folder) locks nothing: taken.
RunLock lockInstallerRuns(const std::string& folder);

// Which file a descriptor or a path names, as the system tells files apart.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<FileIdentity> identityOf(int fd);

// Whether the path, not followed if it is a link, names that very regular file.
bool pathNamesFile(const std::string& path, const FileIdentity& identity);
