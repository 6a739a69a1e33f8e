#include "DesktopIdentity.h"

#include "TrustedFolder.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

const char* const APPLICATION_ID = OI_APPLICATION_ID;

namespace {

// The sizes the package installs, as "<size>x<size>" folders.
const char* const ICON_SIZES[] = {"48x48", "128x128"};
const char* const ICON_EXTENSION = ".png";
const char* const ICON_FOLDER = "icons/hicolor";

#ifdef __WXGTK__
// The same sizes in pixels, as the icon theme is asked for them.
const int ICON_PIXELS[] = {48, 128};

const gchar* applicationAccessibleName(AtkObject*) { return g_get_application_name(); }
#endif

}  // namespace

void useDesktopIdentity() {
    const wxString displayName = wxGetTranslation(APPLICATION_DISPLAY_NAME);
#ifdef __WXGTK__
    // The toolkit gives its windows the display name as their class, by
    // default the program's name capitalised by the locale's rules
    // ("Onlineınstallerwx" in Turkish); the name users see is the windows'
    // titles and the accessible name below. The program's name is the
    // Wayland application id and the rest of the class.
    wxTheApp->SetAppDisplayName(APPLICATION_ID);
    g_set_prgname(APPLICATION_ID);
    gdk_set_program_class(APPLICATION_ID);
    g_set_application_name(displayName.utf8_str());
    // GTK names the application's accessible by the program's name, which is
    // the application id now; a screen reader is to say the display name.
    if (AtkObject* application = atk_get_root()) {
        ATK_OBJECT_GET_CLASS(application)->get_name = applicationAccessibleName;
    }
#else
    wxTheApp->SetAppDisplayName(displayName);
#endif
}

wxIconBundle applicationIcons(const wxString& executablePath) {
    wxIconBundle icons;
#ifdef __WXGTK__
    // The toolkit's own bundle lookup asserts on a name the theme lacks.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), APPLICATION_ID)) {
        for (const int size : ICON_PIXELS) {
            const wxIcon icon =
                wxArtProvider::GetIcon(APPLICATION_ID, wxART_FRAME_ICON, wxSize(size, size));
            if (icon.IsOk()) {
                icons.AddIcon(icon);
            }
        }
    }
    if (!icons.IsEmpty()) {
        return icons;
    }
#endif
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);  // owned by the toolkit
    }
    for (const wxString& folder : trustedProgramFolders(executablePath, ICON_FOLDER)) {
        for (const char* size : ICON_SIZES) {
            const wxString file = folder + "/" + size + "/apps/" + APPLICATION_ID + ICON_EXTENSION;
            wxImage image;
            if (wxFileName::FileExists(file) && image.LoadFile(file, wxBITMAP_TYPE_PNG)) {
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                if (icon.IsOk()) {
                    icons.AddIcon(icon);
                }
            }
        }
        if (!icons.IsEmpty()) {
            break;
        }
    }
    return icons;
}

void takesNoText(wxWindow* window) {
#ifdef __WXGTK__
    // The toolkit gives every window it draws itself the input method that
    // the user's settings choose, once it is realised. GTK's XIM module (the
    // default of CJK locales without ibus or fcitx) turns the drawing area of
    // each window it serves into an X window of its own, which is never
    // painted: the window turns black and changing text is drawn over itself.
    // The simple input method, taken instead, changes nothing on the screen.
    if (window->m_imContext == nullptr) {
        window->m_imContext = gtk_im_context_simple_new();  // released by the toolkit
    }
#else
    (void)window;
#endif
}

void nameForAssistiveTechnology(wxWindow* control, const wxString& name) {
#ifdef __WXGTK__
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle())) {
        atk_object_set_name(accessible, name.utf8_str());
    }
#else
    (void)control;
    (void)name;
#endif
}
