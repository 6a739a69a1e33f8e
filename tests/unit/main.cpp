#include "ToolkitAsserts.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/socket.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    failTestsOnToolkitAsserts();
    wxApp::SetInstance(new wxAppConsole());
    wxInitializer toolkit;
    wxSocketBase::Initialize();  // as the installer does before any worker runs
    return RUN_ALL_TESTS();
}
