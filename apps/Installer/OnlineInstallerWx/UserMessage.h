#pragma once

#include <wx/defs.h>
#include <wx/string.h>
#include <wx/translation.h>

// The kind of a box, as a screen reader announces it ("Warning", "Question").
// GTK takes it from the icon style and shows no icon for it; the macOS build
// keeps its boxes as they were.
#ifdef __WXGTK__
inline constexpr long WARNING_KIND = wxICON_WARNING;
inline constexpr long QUESTION_KIND = wxICON_QUESTION;
#else
inline constexpr long WARNING_KIND = 0;
inline constexpr long QUESTION_KIND = 0;
#endif

// The caption of every warning the installer shows.
inline constexpr char WARNING_CAPTION[] = wxTRANSLATE("Warning");

// Shows one modal message box without parent window and returns the button
// chosen (wxOK or wxCANCEL). Every message the installer gives goes through
// here, text and caption in the user's language.
int showUserMessage(const wxString& text, const wxString& caption, long style);

// Shows the box as the toolkit does, for showUserMessage. Where the desktop
// takes no input at all (a Wayland compositor without a seat, on which the
// toolkit cannot show a box), its caption and text go to the standard error
// stream instead, and the answer is Cancel where the box asks, else OK.
int showMessageBox(const wxString& text, const wxString& caption, long style);

// A warning with an OK button, under the caption "Warning"; and a question
// with OK and Cancel, which gives the button chosen. Texts translated.
inline void showWarning(const wxString& translatedText) {
    showUserMessage(translatedText, wxGetTranslation(WARNING_CAPTION), wxOK | WARNING_KIND);
}

inline int showQuestion(const wxString& translatedText, const wxString& translatedCaption) {
    return showUserMessage(translatedText, translatedCaption, wxOK | wxCANCEL | QUESTION_KIND);
}
