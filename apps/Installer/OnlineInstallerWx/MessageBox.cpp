#include "ProgressTexts.h"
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

// TRANSLATORS: the button that confirms a message box.
const char* const OK_LABEL = wxTRANSLATE("OK");

// The box's buttons in the user's language: the toolkit's catalogues lack
// some of the installer's languages (Arabic, Hebrew, Korean among them).
int showTranslatedBox(const wxString& text, const wxString& caption, long style) {
    wxMessageDialog box(nullptr, text, caption, style | wxCENTRE);
    if ((style & wxCANCEL) != 0)
        box.SetOKCancelLabels(wxGetTranslation(OK_LABEL), cancelText());
    else
        box.SetOKLabel(wxGetTranslation(OK_LABEL));
    return box.ShowModal() == wxID_OK ? wxOK : wxCANCEL;
}

}  // namespace

int showMessageBox(const wxString& text, const wxString& caption, long style) {
    if (desktopTakesInput()) return showTranslatedBox(text, caption, style);
    sayOnStandardError((caption + ": " + text).utf8_string());
    return (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
}
