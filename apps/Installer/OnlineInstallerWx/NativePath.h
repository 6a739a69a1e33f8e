#pragma once

// Paths between the toolkit's strings and the lower layers, which take the
// system's bytes as open(2) does.

#include <wx/string.h>

#include <string>

inline std::string nativePath(const wxString& path) { return std::string(path.fn_str()); }

inline wxString toolkitPath(const std::string& path) { return wxString(path.c_str(), wxConvFile); }
