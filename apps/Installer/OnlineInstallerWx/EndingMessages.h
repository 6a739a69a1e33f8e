#pragma once

// The message boxes of the download's endings.

#include "PackageOutcome.h"

#include <wx/string.h>

// The messages of the download's endings, in English; shown translated.
extern const char* const INCOMPLETE_TEXT;
extern const char* const SAVE_FAILED_TEXT;  // with the package path in place of "%s"
extern const char* const NOT_VERIFIED_TEXT;
extern const char* const NEWER_INSTALLER_TEXT;
extern const char* const NEWER_INSTALLER_AT_TEXT;
extern const char* const OLDER_THAN_VERIFIED_TEXT;
extern const char* const SIGNED_AHEAD_TEXT;
extern const char* const OPEN_FAILED_TEXT;         // with the package path in place of "%s"
extern const char* const UNDECODABLE_CODING_TEXT;  // with the coding in place of "%s"

// The warning for a package that is not handed on, in the user's language:
// path is the package's, vendorDownloadPage where a newer installer is found
// (empty for none), coding the one the server sent a package in that could
// not be decoded. Empty for Whole, which has none.
wxString endingWarning(PackageVerdict verdict, const wxString& path,
                       const wxString& vendorDownloadPage, const wxString& coding = wxString());
