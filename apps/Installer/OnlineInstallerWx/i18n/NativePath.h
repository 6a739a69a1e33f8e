#pragma once

// Paths between the toolkit's strings and the lower layers, which take the
// system's bytes as open(2) does.

#include <wx/stdpaths.h>
#include <wx/string.h>

#include <string>

inline std::string nativePath(const wxString& path) { return std::string(path.fn_str()); }

inline wxString toolkitPath(const std::string& path) { return wxString(path.c_str(), wxConvFile); }

// The program's own file.
inline std::string executableFile() {
    return nativePath(wxStandardPaths::Get().GetExecutablePath());
}

// On macOS the bundle's resources; empty elsewhere.
inline std::string bundleResources() {
#ifdef __APPLE__
    return nativePath(wxStandardPaths::Get().GetResourcesDir());
#else
    return std::string();
#endif
}
