// Message boxes of the test build of the installer: each box is recorded
// (caption, style, text) in the file that OI_TEST_MESSAGE_TRACE names before it
// is shown for real, so that the tests can read what the user was told.
#include "UserMessage.h"

#include <cstdio>
#include <cstdlib>

int showUserMessage(const wxString& text, const wxString& caption, long style) {
    if (const char* tracePath = std::getenv("OI_TEST_MESSAGE_TRACE")) {
        if (FILE* trace = std::fopen(tracePath, "a")) {
            wxString escaped = text;
            escaped.Replace("\\", "\\\\");
            escaped.Replace("\n", "\\n");
            std::fprintf(trace, "%s|%ld|%s\n", caption.utf8_str().data(), style,
                         escaped.utf8_str().data());
            std::fclose(trace);
        }
    }
    return showMessageBox(text, caption, style);
}
