/*
 * Turns each failed wxWidgets assertion into a non-fatal GoogleTest failure at the toolkit's file
 * and line, so the test runs on and can report later ones too.
 */
#include "ToolkitAsserts.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace {

void failOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion " << cond.utf8_string() << " in " << func.utf8_string() << ": "
        << msg.utf8_string();
}

}  // namespace

void failTestsOnToolkitAsserts() { wxSetAssertHandler(failOnToolkitAssert); }
