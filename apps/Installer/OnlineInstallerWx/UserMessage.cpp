/*
 * Hands text, caption and style unchanged to wxMessageBox, returning its answer.
 */
#include "UserMessage.h"

#include <wx/msgdlg.h>

int showUserMessage(const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style);
}
