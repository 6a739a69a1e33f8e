// The progress window in the user's language, inside a real toolkit
// application: the catalogues of this build tree, the locale from the
// environment as the installer reads it at start.
#include "DownloadWorker.h"
#include "Locales.h"
#include "ProgressWindow.h"
#include "TempDirectory.h"
#include "UserLanguage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Sets up a language through the process environment, calls useUserLanguage() and checks what the
// user would see: title, labels, numbers, plural forms, text sizes and writing direction. The
// environment, the C locale and the current wxTranslations belong to the whole process, so the
// fixtures and SpokenLanguage reset them after use. The order matters: variables first, then
// useUserLanguage(), and only then a window or text. Windows go before the language does. The
// names in this list are removed before a language is set, so that settings of the machine running
// the tests cannot decide a result.
const char* const LOCALE_VARIABLES[] = {"LANGUAGE",   "LC_ALL", "LC_MESSAGES",
                                        "LC_NUMERIC", "LANG",   "LOCPATH"};

struct LanguageCase {
    const char* name;
    const char* lang;
    bool generated;  // the locale is installed (generated for the test)
    const char* title;
    const char* message;
    const char* label;  // 1 MiB of 2.4 MiB received
};

// The two German cases differ only in the decimal mark. The texts come from the catalogue whether
// or not the locale is installed, but "1,0" needs the installed one and without it the mark stays
// a point. Romanian has no catalogue here and so expects the English texts.
const LanguageCase LANGUAGE_CASES[] = {
    {"german", "de_DE.UTF-8", true, "Corvane-Treiber-Installer",
     "Corvane-Treiber wird heruntergeladen (inkl. 198 Erkennungssprachen) …", "1,0 / 2,4 MB"},
    {"german_not_installed", "de_DE.UTF-8", false, "Corvane-Treiber-Installer",
     "Corvane-Treiber wird heruntergeladen (inkl. 198 Erkennungssprachen) …", "1.0 / 2.4 MB"},
    {"japanese_not_installed", "ja_JP.UTF-8", false, "Corvane ドライバー インストーラー",
     "Corvane ドライバーをダウンロードしています (198 の認識言語を含む)…", "1.0 / 2.4 MB"},
    {"c", "C", false, "Corvane Driver Installer",
     "Downloading Corvane Driver (incl. 198 recognition languages)...", "1.0 / 2.4 MB"},
    {"language_without_catalogue", "ro_RO.UTF-8", false, "Corvane Driver Installer",
     "Downloading Corvane Driver (incl. 198 recognition languages)...", "1.0 / 2.4 MB"},
};

// Sets the environment of a case and speaks its language; the next test finds
// the environment, the C locale and the untranslated texts as they were.
class UserLanguage : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        for (const char* name : LOCALE_VARIABLES) {
            if (const char* value = std::getenv(name)) {
                // Copied into a string because the pointer from getenv need not survive the
                // unsetenv that follows. A variable that was not set gets no entry.
                m_saved[name] = value;
            }
            ::unsetenv(name);
        }
        ::setenv("LANG", GetParam().lang, 1);
        // LOCPATH tells the C library where to look for compiled locales, so this choice decides
        // whether the locale counts as installed. It has to be set before useUserLanguage().
        const std::string locales =
            GetParam().generated ? generatedGermanLocales() : noGeneratedLocales();
        // A fatal failure here skips the test body, but gtest still runs TearDown, so the
        // environment is put back.
        ASSERT_FALSE(locales.empty()) << "localedef could not generate de_DE.UTF-8";
        ::setenv("LOCPATH", locales.c_str(), 1);
        useUserLanguage(wxStandardPaths::Get().GetExecutablePath());
    }
    void TearDown() override {
        // Drops the loaded catalogues, after which wxGetTranslation returns the English source
        // texts again.
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
        // Everything is removed before the saved values return. Otherwise LANG or LOCPATH, set by
        // SetUp but perhaps absent before, would leak into the next test.
        for (const char* name : LOCALE_VARIABLES) {
            ::unsetenv(name);
        }
        for (const auto& [name, value] : m_saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    std::map<std::string, std::string> m_saved;
};

TEST_P(UserLanguage, WindowSpeaksItWithTheLocalesNumbers) {
    wxString path = "/tmp/online.dmg";
    OIFrame* frame = new OIFrame("/bin/true");
    EXPECT_EQ(wxString::FromUTF8(GetParam().title), frame->GetTitle());
    auto* panel = dynamic_cast<wxPanel*>(wxWindow::FindWindowByName("panel", frame));
    ASSERT_NE(nullptr, panel);
    wxStaticText* message = nullptr;
    wxStaticText* sizeText = nullptr;
    // With the status line left out, an empty label marks the size text and a filled one the
    // message. This works only before the events below give the size text its content.
    for (wxWindow* child : panel->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (text != nullptr && text->GetName() != "statusLine") {
            (text->GetLabel().empty() ? sizeText : message) = text;
        }
    }
    ASSERT_NE(nullptr, message);
    ASSERT_NE(nullptr, sizeText);
    EXPECT_EQ(wxString::FromUTF8(GetParam().message), message->GetLabel());
    // The total comes first, then the received bytes, both as decimal text. 1048576 / 1048576
    // gives 1.0 and 2516582 / 1048576 gives 2.4 after rounding.
    for (const auto& [type, payload] :
         {std::pair{WORKER_EVENT_SIZE, "2516582"}, std::pair{WORKER_EVENT_DOWNLOAD, "1048576"}}) {
        wxCommandEvent event(type, 1);
        event.SetString(payload);
        // ProcessEvent runs the handlers before it returns, so the label can be checked without an
        // event loop.
        frame->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(wxString::FromUTF8(GetParam().label), sizeText->GetLabel());
    // Destroy only queues a top-level window for deletion. The idle pass below deletes it, so the
    // frame is gone before TearDown drops its language.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

INSTANTIATE_TEST_SUITE_P(Environments, UserLanguage, ::testing::ValuesIn(LANGUAGE_CASES),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             // Becomes part of the test's name, so gtest requires it to be unique
                             // and made of letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

// Catalogues beside an installer in a folder of the test's: used only where no
// other user can change them, and never for a format whose placeholders
// differ from the English one's.
struct CatalogueCase {
    const char* name;
    mode_t programFolderMode;
    uid_t catalogueFolderOwner;
    // Whether the title from the planted catalogue is expected; if not, the English one is.
    bool used;
};

const uid_t OTHER_USER = 65534;  // nobody

// The second and third cases each change one thing from the first, the folder's owner or its mode,
// so a failure points at that check.
const CatalogueCase CATALOGUE_CASES[] = {
    {"own_folder", 0755, 0, true},
    {"planted_by_another_user", 0755, OTHER_USER, false},
    {"in_a_folder_all_may_write", 0777, 0, false},
};

class Catalogue : public ::testing::TestWithParam<CatalogueCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "a folder of another user needs root";
        }
        // A string cannot be built from the null that getenv returns for an unset variable. It is
        // held as empty instead, and TearDown then unsets LANGUAGE.
        m_savedLanguage = std::getenv("LANGUAGE") ? std::getenv("LANGUAGE") : "";
        ::setenv("LANGUAGE", "de", 1);
    }
    void TearDown() override {
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
        m_savedLanguage.empty() ? ::unsetenv("LANGUAGE")
                                : ::setenv("LANGUAGE", m_savedLanguage.c_str(), 1);
    }

    TempDirectory m_temp{"oi-catalogue"};
    std::string m_savedLanguage;
};

TEST_P(Catalogue, IsUsedWhereNoOneElseCanChangeItAndFormatsSafely) {
    const std::string program = m_temp.file("bin");
    ASSERT_EQ(0, ::chmod(m_temp.path().c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(program.c_str(), 0700));
    // The title is a harmless translation that shows whether the catalogue was loaded. The two
    // formats are mismatched on purpose: one wants three strings where two are passed, the other a
    // number where a string is passed. They matter most in own_folder, where the title must be
    // taken and the formats still refused.
    ASSERT_TRUE(compileCatalogue(program + "/locale/de/LC_MESSAGES/corvane-online-installer.mo",
                                 {{"Corvane Driver Installer", "Gepflanzter Titel"},
                                  {"%s / %s MB", "%s / %s / %s MB"},
                                  {"%s MB", "%d MB"}}));
    // The umask does not apply to chmod as it does to mkdir, where a common 022 would turn 0777
    // into 0755 and spoil the case of the folder all may write.
    ASSERT_EQ(0, ::chmod(program.c_str(), GetParam().programFolderMode));
    // Only the locale folder itself changes owner; what lies below it keeps its own.
    ASSERT_EQ(0, ::chown((program + "/locale").c_str(), GetParam().catalogueFolderOwner, 0));
    // The test creates no file of this name. The path only says which folder the catalogues are
    // looked for beside.
    useUserLanguage(wxString::FromUTF8(program + "/OnlineInstallerWx"));
    EXPECT_EQ(GetParam().used ? "Gepflanzter Titel" : "Corvane Driver Installer",
              wxGetTranslation("Corvane Driver Installer"));
    // The translated formats take other arguments: the English ones are used.
    EXPECT_EQ("1.0 / 2.4 MB", sizeLabel(1048576, 2516582));
    // A total of -1 stands for an unknown size, so the label shows the received part alone.
    EXPECT_EQ("1.0 MB", sizeLabel(1048576, -1));
}

INSTANTIATE_TEST_SUITE_P(Folders, Catalogue, ::testing::ValuesIn(CATALOGUE_CASES),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) {
                             return std::string(info.param.name);
                         });

// Speaks a language (LANGUAGE alone names it: LC_ALL, LC_MESSAGES and LANG,
// which would come first, are removed) while it lives; then the texts are
// English and the environment as it was.
class SpokenLanguage {
public:
    explicit SpokenLanguage(const std::string& language) {
        for (const char* name : LOCALE_VARIABLES) {
            if (const char* value = std::getenv(name)) m_saved[name] = value;
            ::unsetenv(name);
        }
        ::setenv("LANGUAGE", language.c_str(), 1);
        // Has to follow the setenv above, since the language is taken from the environment at this
        // call.
        useUserLanguage(wxStandardPaths::Get().GetExecutablePath());
    }
    // Windows made in this language should be destroyed first. The C locale is named outright, so
    // the variables just restored have no say in it.
    ~SpokenLanguage() {
        wxTranslations::Set(nullptr);
        for (const char* name : LOCALE_VARIABLES) ::unsetenv(name);
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
        std::setlocale(LC_ALL, "C");
    }
    // A copy would restore the same variables a second time, at the end of its own life, and could
    // undo a language set in between.
    SpokenLanguage(const SpokenLanguage&) = delete;
    SpokenLanguage& operator=(const SpokenLanguage&) = delete;

private:
    std::map<std::string, std::string> m_saved;
};

// Every shipped language (a catalogue beside the test build), at the font
// size the desktop gives (ctest runs this also with GDK_DPI_SCALE=1.5): each
// text of the window fits its control whole, on one line.
TEST(EveryLanguage, TextsFitTheirControlsWhole) {
    const wxString program = wxStandardPaths::Get().GetExecutablePath();
    const std::filesystem::path catalogues =
        std::filesystem::path(program.utf8_string()).parent_path() / "locale";
    // Counted so that an empty folder fails the test instead of passing with nothing checked.
    int languages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(catalogues)) {
        const std::string language = entry.path().filename().string();
        // Lives for one pass of the loop, so each language is put back before the next is set. The
        // folder's name serves as the language code.
        const SpokenLanguage spoken(language);
        OIFrame* frame = new OIFrame("/bin/true");
        // A title that differs from the English one shows that the catalogue was really loaded;
        // without this, English texts would be measured under the language's name.
        EXPECT_NE("Corvane Driver Installer", frame->GetTitle()) << language << " not spoken";
        auto* panel = dynamic_cast<wxPanel*>(wxWindow::FindWindowByName("panel", frame));
        ASSERT_NE(nullptr, panel);
        for (wxWindow* child : panel->GetChildren()) {
            auto* text = dynamic_cast<wxStaticText*>(child);
            if (text == nullptr) continue;
            // The status line and the size text change while the window is open, so every text
            // their helper lists is measured. Other controls are measured with the one text they
            // show.
            const std::vector<wxString> shown = text->GetName() == "statusLine" ? statusTexts()
                                                : text->GetLabel().empty()
                                                    ? sizeLabelTexts()
                                                    : std::vector{text->GetLabel()};
            for (const wxString& each : shown) {
                // Measured in the control's own font, so a larger desktop font scale raises the
                // need as well.
                const wxSize needed = text->GetTextExtent(each);
                EXPECT_LE(needed.GetWidth(), text->GetSize().GetWidth())
                    << language << ": \"" << each.utf8_string() << "\"";
                EXPECT_LE(needed.GetHeight(), text->GetSize().GetHeight())
                    << language << ": \"" << each.utf8_string() << "\"";
            }
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
        ++languages;
    }
    EXPECT_GT(languages, 0) << "no catalogue in " << catalogues;
}

// Languages of three and six plural forms: each count takes its own.
struct PluralCase {
    const char* language;
    std::vector<std::pair<int, const char*>> minutesSaid;
};

// The counts are chosen where the rule is easily got wrong. In Polish 22 takes the form of 2, but
// 12 that of 5; in Ukrainian 21 takes the form of 1, but 11 does not. Arabic has separate forms
// for 1, 2, 3 to 10 and 11 to 99, and one count of each is tried.
const PluralCase PLURAL_CASES[] = {
    {"pl",
     {{1, "jeszcze około 1 minuta"},
      {2, "jeszcze około 2 minuty"},
      {5, "jeszcze około 5 minut"},
      {22, "jeszcze około 22 minuty"},
      {12, "jeszcze około 12 minut"}}},
    {"uk",
     {{1, "лишилася приблизно 1 хвилина"},
      {3, "лишилося приблизно 3 хвилини"},
      {11, "лишилося приблизно 11 хвилин"},
      {21, "лишилася приблизно 21 хвилина"}}},
    {"ar",
     {{1, "يتبقى نحو 1 دقيقة"},
      {2, "يتبقى نحو 2 دقيقتين"},
      {7, "يتبقى نحو 7 دقائق"},
      {11, "يتبقى نحو 11 دقيقة"}}},
};

class TimeLeftIn : public ::testing::TestWithParam<PluralCase> {};

TEST_P(TimeLeftIn, TakesThePluralFormOfEachCount) {
    const SpokenLanguage spoken(GetParam().language);
    // timeLeftText takes seconds: 22 minutes are passed as 1320.
    for (const auto& [minutes, said] : GetParam().minutesSaid)
        EXPECT_EQ(wxString::FromUTF8(said), timeLeftText(minutes * 60)) << minutes;
}

INSTANTIATE_TEST_SUITE_P(Languages, TimeLeftIn, ::testing::ValuesIn(PLURAL_CASES),
                         [](const ::testing::TestParamInfo<PluralCase>& info) {
                             return std::string(info.param.language);
                         });

// The window is mirrored where the texts are in a language written right to
// left, and only there: English stands in for a language without catalogue.
struct DirectionCase {
    const char* language;
    bool rightToLeft;
};

// Persian is written right to left but expects false, because its texts appear in English here. A
// Persian catalogue would turn this case round.
const DirectionCase DIRECTION_CASES[] = {{"ar", true},  {"he", true},  {"de", false},
                                         {"ja", false}, {"fa", false}, {"C", false}};

class WrittenIn : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(WrittenIn, MirrorsTheWindowAsTheTextsAreWritten) {
    const SpokenLanguage spoken(GetParam().language);
    // Asks only for the direction; no window is built.
    EXPECT_EQ(GetParam().rightToLeft, userLanguageIsRightToLeft());
}

INSTANTIATE_TEST_SUITE_P(Languages, WrittenIn, ::testing::ValuesIn(DIRECTION_CASES),
                         [](const ::testing::TestParamInfo<DirectionCase>& info) {
                             return std::string(info.param.language);
                         });

}  // namespace
