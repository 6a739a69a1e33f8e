#pragma once

// How the desktop knows the installer: a fixed name for its windows that the
// desktop entry names, its display name for screen readers, and its icon.

#include <wx/iconbndl.h>
#include <wx/intl.h>
#include <wx/string.h>
#include <wx/translation.h>

#include <string>

class wxWindow;

// The installer's name as its users see it: the window's title, and what a
// screen reader announces for the application.
inline constexpr char APPLICATION_DISPLAY_NAME[] = wxTRANSLATE("Corvane Driver Installer");

// The application id ("com.corvane.OnlineInstaller"): the desktop entry's and
// the icon's name, and the class of every window (the desktop entry's
// StartupWMClass), the same in every locale.
extern const char* const APPLICATION_ID;

// Gives the windows to come the application id as their class (and under
// Wayland as their application id) and the application its display name in
// the user's language. Called on the main thread before any window exists.
void useDesktopIdentity();

// Lays the windows to come out right to left (mirrored) or left to right,
// as the language of their texts is written, whatever the toolkit would
// guess from its own catalogues or the locale. Called before any window exists.
void useLayoutDirection(bool rightToLeft);
// The direction that the installer's windows take (see useLayoutDirection);
// left to right until it is set.
wxLayoutDirection windowLayoutDirection();

// The application's icon at 48 and 128 pixels: the PNG files that the icon
// theme names, else those packaged beside the program (see
// trustedProgramFolders); each only where no other user can change it, of at
// most 1 MiB and 512 by 512 pixels (checked before it is decoded).
wxIconBundle applicationIcons(const wxString& executablePath);

// Whether bytes start as a PNG image of at most 512 by 512 pixels.
bool isBoundedPng(const std::string& bytes);

// Tells the toolkit that a window (not its children) takes no text from the
// keyboard: it gets no input method. Called before it is shown.
void takesNoText(wxWindow* window);

// Lets a control that the toolkit never focuses (a gauge) take the focus, so
// that a screen reader reads it (its name and value) where the window opens.
void takesFocusForReading(wxWindow* control);

// Names a control for a screen reader, which reads the name with its value.
void nameForAssistiveTechnology(wxWindow* control, const wxString& name);

// Tells a screen reader a status beside a control's name and value: it
// becomes the control's description, which a screen reader speaks where the
// control has the focus. The same status said again is spoken again; an
// empty one takes the status away, unspoken.
void describeForAssistiveTechnology(wxWindow* control, const wxString& status);
