#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/socket.h>

// A failed toolkit assertion fails the test instead of opening a dialog.
void failOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion " << cond.utf8_string() << " in " << func.utf8_string() << ": "
        << msg.utf8_string();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(failOnToolkitAssert);
    wxApp::SetInstance(new wxAppConsole());
    wxInitializer toolkit;
    wxSocketBase::Initialize();  // as the installer does before any worker runs
    return RUN_ALL_TESTS();
}
