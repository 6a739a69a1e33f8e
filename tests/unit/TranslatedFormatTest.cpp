#include "TranslatedFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(TranslatedFormat, TakesTheEnglishFormatsArgumentsOrIsNotUsed) {
    const struct {
        const char* format;
        const char* english;
        bool same;
    } cases[] = {
        {"%s / %s MB", "%s / %s MB", true},
        {"%s / %s Mo", "%s / %s MB", true},
        {"%2$s von %1$s MB", "%s / %s MB", true},
        {"%-8.3s / %s MB 100%%", "%s / %s MB", true},
        {"%i", "%d", true},
        {"", "", true},
        {"%s MB", "%s / %s MB", false},
        {"%s / %s / %s MB", "%s / %s MB", false},
        {"%d / %s MB", "%s / %s MB", false},
        {"%ls / %s MB", "%s / %s MB", false},
        {"%1$s / %s MB", "%s / %s MB", false},
        {"%1$s / %1$s MB", "%s / %s MB", false},
        {"%1$s / %1$d / %2$s MB", "%s / %s MB", false},
        {"%0$s / %s MB", "%s / %s MB", false},
        {"%s / %s MB %", "%s / %s MB", false},
        {"%s / %*s MB", "%s / %s MB", false},
        {"%s / %s %n MB", "%s / %s MB", false},
        {"%s / %s MB %q", "%s / %s MB", false},
        {"%s / %s MB %y", "%s / %s MB", false},
        {"%s / %\xc5\xb3 MB", "%s / %s MB", false},      // U+0173 is no 's'
        {"%\xef\xbd\x93 / %s MB", "%s / %s MB", false},  // nor is a fullwidth one
        {"%100s / %s MB", "%s / %s MB", false},
        {"%s / %.100s MB", "%s / %s MB", false},
        {"Le pilote a été enregistré", "The driver was saved to %s", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.same, samePlaceholders(wxString::FromUTF8(c.format), c.english))
            << '"' << c.format << "\" for \"" << c.english << '"';
    }
    // Formatting stops at a NUL, and would see other placeholders.
    const char withNul[] = "%2$s \0von %1$s MB";
    EXPECT_FALSE(samePlaceholders(wxString::FromUTF8(withNul, sizeof withNul - 1), "%s / %s MB"));
}

}  // namespace
