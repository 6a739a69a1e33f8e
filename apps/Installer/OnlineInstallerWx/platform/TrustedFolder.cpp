#include "TrustedFolder.h"

#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

const mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;
const uid_t ROOT = 0;

bool ownedByUserOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == ROOT;
}

// This user's or root's, and writable by no one else.
bool isSafeFromOthers(const struct stat& info) {
    return ownedByUserOrRoot(info) && (info.st_mode & WRITABLE_BY_OTHERS) == 0;
}

// The path with every link and every "." and ".." resolved; empty if it names
// nothing.
std::string resolvedPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Whether one folder on the way is safe from other users: itself a folder
// (links were resolved, so a link now is a change under way), this user's or
// root's, and writable by no one else; a folder above may be sticky instead.
bool isSafeFolder(const std::string& path, bool above) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (isSafeFromOthers(info) ||
            (above && ownedByUserOrRoot(info) && (info.st_mode & S_ISVTX) != 0));
}

// Reads the open file whole, when it is a regular file that no other user can
// write, of at most maxBytes.
bool readSafeFile(int fd, std::size_t maxBytes, std::string* contents) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && isSafeFromOthers(info) &&
           readAll(fd, maxBytes, contents);
}

}  // namespace

bool readTrustedFile(const std::string& path, std::size_t maxBytes, std::string* contents) {
    contents->clear();
    const std::string resolved = resolvedPath(path);
    const std::size_t slash = resolved.rfind('/');
    if (resolved.empty() || slash == std::string::npos ||
        trustedFolder(resolved.substr(0, slash == 0 ? 1 : slash)).empty())
        return false;
    // The path was resolved: a link in its place now is a change under way.
    const int fd =
        ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = readSafeFile(fd, maxBytes, contents);
    ::close(fd);
    return read;
}

std::vector<std::string> trustedProgramFolders(const std::string& executablePath,
                                               const std::string& name) {
    const std::size_t slash = executablePath.rfind('/');
    const std::string programFolder =
        slash == std::string::npos ? std::string(".") : executablePath.substr(0, slash);
    std::vector<std::string> folders;
    for (const std::string& below : {std::string("/../share/"), std::string("/")}) {
        std::string candidate = programFolder;
        candidate.append(below).append(name);
        const std::string trusted = trustedFolder(candidate);
        if (!trusted.empty() && std::find(folders.begin(), folders.end(), trusted) == folders.end())
            folders.push_back(trusted);
    }
    return folders;
}

std::string trustedFolder(const std::string& path) {
    std::string resolved = resolvedPath(path);
    if (resolved.empty() || !isSafeFolder(resolved, false)) return std::string();
    for (std::string above = resolved; above != "/";) {
        above = above.substr(0, above.rfind('/'));
        if (above.empty()) above = "/";
        if (!isSafeFolder(above, true)) return std::string();
    }
    return resolved;
}
