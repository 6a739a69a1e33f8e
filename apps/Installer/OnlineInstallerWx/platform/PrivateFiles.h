#pragma once

// Where the installer keeps its files, and how it opens them: the package,
// the device log and the lock that keeps a second run of the same user out.
// Paths are the system's bytes, as open(2) takes them.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

// The temporary directory: the first of TMPDIR, TMP and TEMP that names an
// existing directory, else "/tmp"; no trailing separator.
std::string temporaryDirectory();

// The directory's path with its links resolved when it is this user's alone:
// owned by the user, writable by nobody else, and no other user can change
// what its path names (see trustedFolder). Empty otherwise. macOS's per-user
// temporary directory is private; a sticky /tmp, or a folder of the user's
// inside a folder that all may write, is not.
std::string privateDirectory(const std::string& path);

// The user's cache folder for the installer, $XDG_CACHE_HOME (or ~/.cache)
// followed by "/corvane-online-installer", created with mode 0700 if need be.
// Empty when there is none that is a real directory (not a link) and private.
std::string userCacheFolder();

// The user's state folder for the installer, what outlasts a run and a
// cleaned cache: $XDG_STATE_HOME (or ~/.local/state; on macOS
// ~/Library/Application Support) followed by "/corvane-online-installer",
// created with mode 0700 if need be. Empty when there is none that is a real
// directory (not a link) and private.
std::string userStateFolder();

// The folder where the package, the device log and the lock go: the
// temporary directory when it is private (its links resolved), else the
// user's cache folder; empty when neither is private: then nothing may be
// written at all. why, if given, gets the reason, in English for the log.
std::string downloadFolder(std::string* why = nullptr);

// Opens a regular file of this user with a single link, never following a
// symbolic link and never blocking on a FIFO or a device; flags are open(2)'s
// access and creation flags, mode the mode of a file it creates. A file
// descriptor, or -1 when there is no such file (or it cannot be opened).
int openOwnRegularFile(const std::string& path, int flags, int mode = 0600);

// Whether a file's status (lstat's or fstat's) is that of this user's regular
// file with a single link: no other name reaches it, no one else owns it.
bool isOwnSingleFile(const struct stat& info);

// Reads the rest of the open file, going on after a signal; false when it
// cannot be read or holds more than mostBytes.
bool readAll(int fd, std::size_t mostBytes, std::string* text);

// Writes every byte to fd, going on after a signal; false when the file takes
// no more (a full disk, say).
bool writeAll(int fd, const char* data, std::size_t size);

// Reads a regular file of this user with a single link (see
// openOwnRegularFile) whole; false when there is none, it cannot be read, or
// it holds more than mostBytes.
bool readOwnFile(const std::string& path, std::size_t mostBytes, std::string* text);

// Puts text in the file at path whole: written to a new file beside it and
// made durable, which then takes the path's place, so that a run that ends
// half-way leaves the old file. False when it could not be.
bool replaceFileWhole(const std::string& path, const std::string& text);

// Takes the lock of the installer's runs in folder, held until the process
// ends (the system releases it then, however the process ends). False only
// when another process holds it; a lock file that cannot be had (another
// user's file planted there, an unwritable folder) locks nothing.
bool lockInstallerRuns(const std::string& folder);

// Which file a descriptor or a path names, as the system tells files apart.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of the file open at fd; false when it cannot be had.
std::optional<FileIdentity> identityOf(int fd);

// Whether the path, not followed if it is a link, names that very regular file.
bool pathNamesFile(const std::string& path, const FileIdentity& identity);
