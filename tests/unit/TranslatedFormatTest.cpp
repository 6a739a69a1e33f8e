#include "TranslatedFormat.h"

#include <gtest/gtest.h>

namespace {

// A catalogue's format filled with two values, as the size label is: the
// values go in as text, or the format is not used.
TEST(TranslatedFormat, PutsTheValuesInAsTextOrIsNotUsed) {
    const struct {
        const char* format;
        const char* filled;  // null: not used
    } cases[] = {
        {"%s / %s MB", "1,0 / 2,4 MB"},
        {"%s / %s Mo", "1,0 / 2,4 Mo"},
        {"%2$s von %1$s MB", "2,4 von 1,0 MB"},
        {"%1$s / %1$s MB", "1,0 / 1,0 MB"},
        {"%s MB", "1,0 MB"},
        {"100%% %s", "100% 1,0"},
        {"", ""},
        {"%s / %s / %s MB", nullptr},
        {"%3$s MB", nullptr},
        {"%0$s MB", nullptr},
        {"%d / %s MB", nullptr},
        {"%-8.3s / %s MB", nullptr},
        {"%ls / %s MB", nullptr},
        {"%s / %*s MB", nullptr},
        {"%s / %s %n MB", nullptr},
        {"%s / %s MB %", nullptr},
        {"%s / %\xc5\xb3 MB", nullptr},  // U+0173 is no 's'
        {"%2$ MB", nullptr},
        {"%99999999999999999999$s", nullptr},
    };
    for (const auto& c : cases) {
        wxString text = "unchanged";
        const bool used = fillIn(wxString::FromUTF8(c.format), {"1,0", "2,4"}, &text);
        EXPECT_EQ(c.filled != nullptr, used) << '"' << c.format << '"';
        EXPECT_EQ(wxString::FromUTF8(c.filled != nullptr ? c.filled : "unchanged"), text)
            << '"' << c.format << '"';
    }
}

TEST(TranslatedFormat, ValuesAreNeverReadAsFormats) {
    wxString text;
    ASSERT_TRUE(fillIn("saved to %s.", {"/tmp/100%s %n %1$s"}, &text));
    EXPECT_EQ("saved to /tmp/100%s %n %1$s.", text);
}

}  // namespace
