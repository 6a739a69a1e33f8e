#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Paths here are the system's bytes, as open(2) takes them.

// The folder's path with its links resolved, when no other user can change
// what it names: the folder and every folder above it up to "/" belong to this
// user or root, and no one else may write them, except that a folder above it
// may be writable by all when it is sticky (no one can then rename away an
// entry that is not theirs). Empty for any other folder, or none.
std::string trustedFolder(const std::string& path);

// Where a program at executablePath keeps its data called name ("locale",
// "icons/hicolor"): "<dir>/../share/<name>" (an installation, whatever its
// prefix), then "<dir>/<name>" (a build tree); those of them that exist and
// are trusted (see above), their links resolved.
std::vector<std::string> trustedProgramFolders(const std::string& executablePath,
                                               const std::string& name);

// Reads a whole file that no other user can change: a regular file of this
// user or root that no one else may write, of at most maxBytes, whose folder
// is trusted (see trustedFolder) once its path's links are resolved. False
// for any other file, or none; contents is then left empty.
bool readTrustedFile(const std::string& path, std::size_t maxBytes, std::string* contents);
