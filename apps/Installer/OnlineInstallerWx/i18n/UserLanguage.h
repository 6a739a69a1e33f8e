#pragma once

// The installer in the user's language: the message catalogues and the
// locale's number format.

#include <wx/arrstr.h>
#include <wx/string.h>

// The installer's text domain: its catalogues are "<domain>.mo".
extern const char* const TEXT_DOMAIN;

// Where the installer's own catalogues are looked for, for an installer at
// executablePath, in order: "<dir>/../share/locale" (an installation, whatever
// its prefix) and "<dir>/locale" (a build tree), each holding
// "<lang>/LC_MESSAGES/<domain>.mo"; on macOS then the bundle's resources, as
// "<lang>.lproj/<domain>.mo". Only the folders that no other user can change
// (see trustedFolder) are named, their links resolved; the bundle's resources
// are taken as the system keeps them. The toolkit's own catalogues (wxstd)
// are read from the toolkit's folder alone, and the installer's never are.
wxArrayString catalogueFolders(const wxString& executablePath);

// Speaks the user's language from here on: the language that the environment
// names (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for the installer's texts and
// the toolkit's own (wxstd), English where there is no catalogue for it, and
// numbers in the user's locale where that locale is installed. Catalogues are
// read from the folders above alone, each file only where no other user can
// change it or a folder on its way, and only when it is a sound catalogue
// (see isSoundCatalogue). Called on the main thread before any text is shown.
void useUserLanguage(const wxString& executablePath);

// Whether the language that the installer's texts are shown in is written
// right to left (Arabic, Hebrew), as the toolkit's table of languages says:
// its windows are then mirrored. English, where no catalogue serves the
// user's language, is not, whatever language the user asked for.
bool userLanguageIsRightToLeft();
