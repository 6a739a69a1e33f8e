// The progress window in the user's language, inside a real toolkit
// application: the catalogues of this build tree, the locale from the
// environment as the installer reads it at start.
#include "DownloadWorker.h"
#include "Locales.h"
#include "ProgressWindow.h"
#include "UserLanguage.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

namespace {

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

const LanguageCase LANGUAGE_CASES[] = {
    {"german", "de_DE.UTF-8", true, "Corvane-Treiber-Installer",
     "Corvane-Treiber wird heruntergeladen (inkl. 198 Erkennungssprachen) …", "1,0 / 2,4 MB"},
    {"german_not_installed", "de_DE.UTF-8", false, "Corvane-Treiber-Installer",
     "Corvane-Treiber wird heruntergeladen (inkl. 198 Erkennungssprachen) …", "1.0 / 2.4 MB"},
    {"japanese_not_installed", "ja_JP.UTF-8", false, "Corvane ドライバー インストーラー",
     "Corvane ドライバーをダウンロードしています (198 の認識言語を含む)…", "1.0 / 2.4 MB"},
    {"c", "C", false, "Corvane Driver Installer",
     "Downloading Corvane Driver (incl. 198 recognition languages)...", "1.0 / 2.4 MB"},
    {"language_without_catalogue", "sv_SE.UTF-8", false, "Corvane Driver Installer",
     "Downloading Corvane Driver (incl. 198 recognition languages)...", "1.0 / 2.4 MB"},
};

// Sets the environment of a case and speaks its language; the next test finds
// the environment, the C locale and the untranslated texts as they were.
class UserLanguage : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        for (const char* name : LOCALE_VARIABLES) {
            if (const char* value = std::getenv(name)) {
                m_saved[name] = value;
            }
            ::unsetenv(name);
        }
        ::setenv("LANG", GetParam().lang, 1);
        if (GetParam().generated) {
            const std::string locales = generatedGermanLocales();
            ASSERT_FALSE(locales.empty()) << "localedef could not generate de_DE.UTF-8";
            ::setenv("LOCPATH", locales.c_str(), 1);
        }
        useUserLanguage(wxStandardPaths::Get().GetExecutablePath());
    }
    void TearDown() override {
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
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
    OIFrame* frame = new OIFrame(path);
    EXPECT_EQ(wxString::FromUTF8(GetParam().title), frame->GetTitle());
    auto* panel = dynamic_cast<wxPanel*>(wxWindow::FindWindowByName("panel", frame));
    ASSERT_NE(nullptr, panel);
    wxStaticText* message = nullptr;
    wxStaticText* sizeText = nullptr;
    for (wxWindow* child : panel->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            (text->GetLabel().empty() ? sizeText : message) = text;
        }
    }
    ASSERT_NE(nullptr, message);
    ASSERT_NE(nullptr, sizeText);
    EXPECT_EQ(wxString::FromUTF8(GetParam().message), message->GetLabel());
    for (const auto& [type, payload] :
         {std::pair{WORKER_EVENT_SIZE, "2516582"}, std::pair{WORKER_EVENT_DOWNLOAD, "1048576"}}) {
        wxCommandEvent event(type, 1);
        event.SetString(payload);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(wxString::FromUTF8(GetParam().label), sizeText->GetLabel());
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

INSTANTIATE_TEST_SUITE_P(Environments, UserLanguage, ::testing::ValuesIn(LANGUAGE_CASES),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
