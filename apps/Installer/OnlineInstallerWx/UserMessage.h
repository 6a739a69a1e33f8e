#pragma once

#include <wx/string.h>
#include <wx/translation.h>

// The caption of every warning the installer shows.
inline constexpr char WARNING_CAPTION[] = wxTRANSLATE("Warning");

// Shows one modal message box without parent window and returns the button
// chosen (wxOK or wxCANCEL). Every message the installer gives goes through
// here, text and caption in the user's language.
int showUserMessage(const wxString& text, const wxString& caption, long style);

// Shows a warning: the text in the user's language under the caption
// "Warning" in the user's language, with an OK button.
inline void showWarning(const wxString& translatedText) {
    showUserMessage(translatedText, wxGetTranslation(WARNING_CAPTION), wxOK);
}
