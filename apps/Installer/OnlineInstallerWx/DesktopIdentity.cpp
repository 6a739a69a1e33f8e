#include "DesktopIdentity.h"
#include "NativePath.h"

#include "TrustedFolder.h"

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/window.h>

#include <cstdint>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

const char* const APPLICATION_ID = OI_APPLICATION_ID;

namespace {

// The sizes the package installs, as "<size>x<size>" folders.
const char* const ICON_SIZES[] = {"48x48", "128x128"};
const char* const ICON_EXTENSION = ".png";
const char* const ICON_FOLDER = "icons/hicolor";
// Bounds of an icon file, checked before it is decoded: the packaged ones are
// 48 and 128 pixels wide and a few kilobytes.
const std::size_t MOST_ICON_BYTES = std::size_t{1024} * 1024;
const std::uint32_t MOST_ICON_PIXELS = 512;

#ifdef __WXGTK__
// The same sizes in pixels, as the icon theme is asked for them.
const int ICON_PIXELS[] = {48, 128};

const gchar* applicationAccessibleName(AtkObject*) { return g_get_application_name(); }
#endif

// Adds the icon in a PNG file that no other user can change, when it is small
// enough to decode at once; anything else is passed over.
void addIcon(wxIconBundle* icons, const wxString& path) {
    std::string bytes;
    if (path.empty() || !readTrustedFile(nativePath(path), MOST_ICON_BYTES, &bytes) ||
        !isBoundedPng(bytes))
        return;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);  // owned by the toolkit
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    if (icon.IsOk()) icons->AddIcon(icon);
}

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
    if (AtkObject* application = atk_get_root())
        ATK_OBJECT_GET_CLASS(application)->get_name = applicationAccessibleName;
#else
    wxTheApp->SetAppDisplayName(displayName);
#endif
}

wxIconBundle applicationIcons(const wxString& executablePath) {
    wxIconBundle icons;
#ifdef __WXGTK__
    // The theme names the files; they are read as those beside the program
    // are, never through the toolkit's art provider, which decodes any size
    // and asserts on a name the theme lacks.
    for (const int size : ICON_PIXELS) {
        if (GtkIconInfo* found = gtk_icon_theme_lookup_icon(
                gtk_icon_theme_get_default(), APPLICATION_ID, size, GTK_ICON_LOOKUP_NO_SVG)) {
            addIcon(&icons, wxString::FromUTF8(gtk_icon_info_get_filename(found)));
            g_object_unref(found);
        }
    }
    if (!icons.IsEmpty()) return icons;
#endif
    for (const std::string& folder :
         trustedProgramFolders(nativePath(executablePath), ICON_FOLDER)) {
        for (const char* size : ICON_SIZES) {
            addIcon(&icons,
                    toolkitPath(folder) + "/" + size + "/apps/" + APPLICATION_ID + ICON_EXTENSION);
        }
        if (!icons.IsEmpty()) break;
    }
    return icons;
}

bool isBoundedPng(const std::string& bytes) {
    // The signature, then the IHDR chunk: its length, its type, the width and
    // the height as big-endian 32-bit numbers.
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.compare(0, signature.size(), signature) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return false;
    const auto number = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    const std::uint32_t width = number(16);
    const std::uint32_t height = number(20);
    return width >= 1 && height >= 1 && width <= MOST_ICON_PIXELS && height <= MOST_ICON_PIXELS;
}

namespace {
wxLayoutDirection g_windowLayoutDirection = wxLayout_LeftToRight;
}  // namespace

wxLayoutDirection windowLayoutDirection() { return g_windowLayoutDirection; }

void useLayoutDirection(bool rightToLeft) {
    g_windowLayoutDirection = rightToLeft ? wxLayout_RightToLeft : wxLayout_LeftToRight;
#ifdef __WXGTK__
    // The boxes that the toolkit leaves to GTK take it from here.
    gtk_widget_set_default_direction(rightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
#else
    // The system lays out the bundle's windows for the language it chose
    // among the bundle's own.
    (void)rightToLeft;
#endif
}

void takesNoText(wxWindow* window) {
#ifdef __WXGTK__
    // The toolkit gives every window it draws itself the input method that
    // the user's settings choose, once it is realised. GTK's XIM module (the
    // default of CJK locales without ibus or fcitx) turns the drawing area of
    // each window it serves into an X window of its own, which is never
    // painted: the window turns black and changing text is drawn over itself.
    // The simple input method, taken instead, changes nothing on the screen.
    if (window->m_imContext == nullptr)
        window->m_imContext = gtk_im_context_simple_new();  // released by the toolkit
#else
    (void)window;
#endif
}

void takesFocusForReading(wxWindow* control) {
#ifdef __WXGTK__
    gtk_widget_set_can_focus(control->GetHandle(), TRUE);
#else
    (void)control;
#endif
}

void nameForAssistiveTechnology(wxWindow* control, const wxString& name) {
#ifdef __WXGTK__
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle()))
        atk_object_set_name(accessible, name.utf8_str());
#else
    (void)control;
    (void)name;
#endif
}

void describeForAssistiveTechnology(wxWindow* control, const wxString& status) {
#ifdef __WXGTK__
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle())) {
        // A screen reader speaks a description that differs from the last.
        atk_object_set_description(accessible, "");
        if (!status.empty()) atk_object_set_description(accessible, status.utf8_str());
    }
#else
    (void)control;
    (void)status;
#endif
}
