#pragma once

#include <wx/string.h>

// The caption of every warning the installer shows.
inline constexpr char WARNING_CAPTION[] = "Warning";

// Shows one modal message box without parent window and returns the button
// chosen (wxOK or wxCANCEL). Every message the installer gives goes through here.
int showUserMessage(const wxString& text, const wxString& caption, long style);
