/*
 * Hands text, caption and style unchanged to showMessageBox and returns its answer.
 */
#include "UserMessage.h"

int showUserMessage(const wxString& text, const wxString& caption, long style) {
    return showMessageBox(text, caption, style);
}
