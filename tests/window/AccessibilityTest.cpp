// What assistive technology learns of the installer's windows, read through
// ATK in the process, as a screen reader's bridge reads it.
#include "DesktopIdentity.h"
#include "DownloadWorker.h"
#include "ProgressWindow.h"
#include "UserMessage.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/gauge.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The message box on the screen: its accessible name and role, read once it
// is shown; then it is answered with OK.
struct ShownBox {
    std::string name;
    AtkRole role = ATK_ROLE_INVALID;
    // Also tells readBox whether the timeout source has already removed itself.
    bool seen = false;
};

// Runs from the main loop as a timeout. As long as no visible GtkMessageDialog is among the
// toplevels it returns G_SOURCE_CONTINUE and looks again at the next interval; after the first
// find it ends its own source.
gboolean readAndAnswerBox(gpointer data) {
    ShownBox* box = static_cast<ShownBox*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        if (GTK_IS_MESSAGE_DIALOG(window->data) &&
            gtk_widget_get_visible(GTK_WIDGET(window->data))) {
            AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window->data));
            const char* name = atk_object_get_name(accessible);
            // ATK gives null for an object without a name, and a std::string must not be built
            // from null; the empty name then fails the comparison in the test.
            box->name = name != nullptr ? name : "";
            box->role = atk_object_get_role(accessible);
            box->seen = true;
            // The answer comes after the reading, because it lets the dialog close and its
            // accessible object go with it.
            gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_OK);
        }
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(windows);
    return box->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Shows a box with show() and reads it.
template <typename Show>
ShownBox readBox(Show show) {
    ShownBox box;
    // Added before show(), because the box has to be found and answered while show() is still
    // running.
    const guint source = g_timeout_add(50, readAndAnswerBox, &box);
    show();
    // An unseen box leaves the source alive with a pointer to this local, so it is removed before
    // the function returns. After a find the source is gone already, and removing its id again
    // would make GLib complain.
    if (!box.seen) {
        g_source_remove(source);
    }
    return box;
}

TEST(Accessibility, MessageBoxesAreAnnouncedByTheirKind) {
    const ShownBox warning = readBox([] { showWarning("The Corvane driver could not be saved."); });
    ASSERT_TRUE(warning.seen);
    EXPECT_EQ("Warning", warning.name);
    EXPECT_EQ(ATK_ROLE_ALERT, warning.role);
    const ShownBox question =
        readBox([] { showQuestion("Please connect the Corvane.", "Confirm"); });
    ASSERT_TRUE(question.seen);
    EXPECT_EQ("Question", question.name);
    EXPECT_EQ(ATK_ROLE_ALERT, question.role);
}

TEST(Accessibility, GaugeIsNamedByTheMessageAndReadsTheFraction) {
    wxString path = "/tmp/online.dmg";
    OIFrame* frame = new OIFrame("/bin/true");
    wxGauge* gauge = nullptr;
    for (wxWindow* panel : frame->GetChildren()) {
        for (wxWindow* child : panel->GetChildren()) {
            // Keeps the first gauge met among the children of the frame's panels.
            gauge = gauge != nullptr ? gauge : dynamic_cast<wxGauge*>(child);
        }
    }
    ASSERT_NE(nullptr, gauge);
    AtkObject* accessible = gtk_widget_get_accessible(gauge->GetHandle());
    EXPECT_STREQ("Downloading Corvane Driver (incl. 198 recognition languages)...",
                 atk_object_get_name(accessible));
    // The gauge's accessible value is a fraction and not a byte count: 500000 of 2000000 reads as
    // 0.25.
    for (const auto& [type, payload] :
         {std::pair{WORKER_EVENT_SIZE, "2000000"}, std::pair{WORKER_EVENT_DOWNLOAD, "500000"}}) {
        wxCommandEvent event(type, 1);
        event.SetString(payload);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    ASSERT_TRUE(ATK_IS_VALUE(accessible));
    // Lies outside the range of a fraction, so a call that leaves it untouched cannot pass.
    gdouble value = -1;
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(accessible), &value, &text);
    g_free(text);
    EXPECT_DOUBLE_EQ(0.25, value);
    frame->Destroy();
    // Destroy() only queues a top-level window for deletion; idle processing deletes it, so that
    // no frame is left for the next test.
    wxTheApp->ProcessIdle();
}

// While the worker reconnects, the size label says so to a screen reader too.
TEST(Accessibility, SizeLabelSaysThatTheInstallerIsReconnecting) {
    OIFrame* frame = new OIFrame("/bin/true");
    // The progress event comes before the reconnecting one, so the label already holds a count
    // that the new text has to replace.
    for (const auto& [type, payload] :
         {std::pair{WORKER_EVENT_SIZE, "2000000"}, std::pair{WORKER_EVENT_DOWNLOAD, "524288"},
          std::pair{WORKER_EVENT_RECONNECTING, ""}}) {
        wxCommandEvent event(type, 1);
        event.SetString(payload);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<std::string> names;
    for (wxWindow* panel : frame->GetChildren()) {
        for (wxWindow* child : panel->GetChildren()) {
            const char* name = atk_object_get_name(gtk_widget_get_accessible(child->GetHandle()));
            names.emplace_back(name != nullptr ? name : "");
        }
    }
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Reconnecting..."));
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// Both names belong to the whole process and not to a window, so no frame is needed here.
TEST(Accessibility, ApplicationIsAnnouncedByItsDisplayName) {
    useDesktopIdentity();
    EXPECT_STREQ("Corvane Driver Installer", atk_object_get_name(atk_get_root()));
    EXPECT_STREQ(APPLICATION_ID, g_get_prgname());
}

}  // namespace
