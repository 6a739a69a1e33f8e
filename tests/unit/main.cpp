#include "HttpExchange.h"
#include "ToolkitAsserts.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    failTestsOnToolkitAsserts();
    wxApp::SetInstance(new wxAppConsole());
    wxInitializer toolkit;
    initialiseHttp();  // as the installer does before any worker runs
    return RUN_ALL_TESTS();
}
