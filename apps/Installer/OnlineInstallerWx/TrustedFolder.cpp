#include "TrustedFolder.h"

#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;
const uid_t ROOT = 0;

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
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_uid != ::geteuid() && info.st_uid != ROOT)) {
        return false;
    }
    return (info.st_mode & WRITABLE_BY_OTHERS) == 0 || (above && (info.st_mode & S_ISVTX) != 0);
}

}  // namespace

wxArrayString trustedProgramFolders(const wxString& executablePath, const wxString& name) {
    const wxString programFolder = wxFileName(executablePath).GetPath();
    wxArrayString folders;
    for (const wxString& candidate :
         {programFolder + "/../share/" + name, programFolder + "/" + name}) {
        const wxString trusted = trustedFolder(candidate);
        if (!trusted.empty() && folders.Index(trusted) == wxNOT_FOUND) {
            folders.Add(trusted);
        }
    }
    return folders;
}

wxString trustedFolder(const wxString& path) {
    const std::string resolved = resolvedPath(std::string(path.fn_str()));
    if (resolved.empty() || !isSafeFolder(resolved, false)) {
        return wxString();
    }
    for (std::string above = resolved; above != "/";) {
        above = above.substr(0, above.rfind('/'));
        if (above.empty()) {
            above = "/";
        }
        if (!isSafeFolder(above, true)) {
            return wxString();
        }
    }
    return wxString(resolved.c_str(), wxConvFile);
}
