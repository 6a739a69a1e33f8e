#include "SupportLog.h"
#include "UserMessage.h"

#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// Whether anyone can answer a box: a Wayland compositor may have no seat (no
// keyboard, no pointer), and the toolkit's box then ends the process.
bool desktopTakesInput() {
#ifdef __WXGTK__
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr || gdk_display_get_default_seat(display) != nullptr;
#else
    return true;
#endif
}

}  // namespace

int showMessageBox(const wxString& text, const wxString& caption, long style) {
    if (desktopTakesInput()) return wxMessageBox(text, caption, style);
    sayOnStandardError((caption + ": " + text).utf8_string());
    return (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
}
