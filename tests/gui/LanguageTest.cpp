// The real installer in the user's language: its window title and a message
// box, with German generated at test time for LOCPATH, and languages whose
// locale is not installed here.
#include "GuiTestSupport.h"
#include "Locales.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> environment;
    bool germanGenerated;
    const char* title;
    const char* caption;
    const char* incomplete;
};

const LanguageCase LANGUAGE_CASES[] = {
    {"german",
     {{"LANG", "de_DE.UTF-8"}},
     true,
     "Corvane-Treiber-Installer",
     "Warnung",
     "Der Corvane-Treiber wurde nicht vollständig heruntergeladen.\nWahrscheinlich gab es ein "
     "Problem mit der Internetverbindung."},
    {"german_not_installed",
     {{"LANG", "de_DE.UTF-8"}},
     false,
     "Corvane-Treiber-Installer",
     "Warnung",
     "Der Corvane-Treiber wurde nicht vollständig heruntergeladen.\nWahrscheinlich gab es ein "
     "Problem mit der Internetverbindung."},
    {"japanese",
     {{"LANG", "ja_JP.UTF-8"}},
     false,
     "Corvane ドライバー インストーラー",
     "警告",
     "Corvane ドライバーを完全にはダウンロードできませんでした。\nインターネット接続に問題があった"
     "可能性があります。"},
    // Without a language in LANG, GNU's list of languages: the first one with
    // a catalogue of the installer's.
    {"language_list",
     {{"LANG", "C.UTF-8"}, {"LANGUAGE", "sv:fr:de"}},
     false,
     "Programme d’installation du pilote Corvane",
     "Avertissement",
     "Le pilote Corvane n’a pas été entièrement téléchargé.\nIl y a probablement eu un problème "
     "de connexion Internet."},
    {"c",
     {{"LANG", "C"}, {"LC_ALL", "C"}},
     false,
     "Corvane Driver Installer",
     "Warning",
     INCOMPLETE_TEXT},
    {"without_catalogue",
     {{"LANG", "sv_SE.UTF-8"}},
     false,
     "Corvane Driver Installer",
     "Warning",
     INCOMPLETE_TEXT},
};

class InLanguage : public EndToEnd, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(InLanguage, WindowAndMessageSpeakIt) {
    ScriptedResponse cut = ScriptedResponse::ok(package(1000000));
    cut.sendOnly = 600000;  // one announced pass, then the end: incomplete
    serve(packageAddress(), cut);
    InstallerRun::Options options = recordingOptions(m_temp.path());
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        options.environment[name] = "";
    }
    for (const auto& [name, value] : GetParam().environment) {
        options.environment[name] = value;
    }
    if (GetParam().germanGenerated) {
        options.environment["LOCPATH"] = generatedGermanLocales();
        ASSERT_FALSE(options.environment["LOCPATH"].empty()) << "localedef failed";
    }
    InstallerRun run(options);
    ASSERT_FALSE(screen::waitForWindow(GetParam().title, WINDOW_TIMEOUT_MS).empty());
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // one pass in
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/window-" + GetParam().name + ".png"));
    }
    ASSERT_TRUE(answer(GetParam().caption, "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(GetParam().caption, 4, GetParam().incomplete)},
              run.messages());
}

INSTANTIATE_TEST_SUITE_P(Environments, InLanguage, ::testing::ValuesIn(LANGUAGE_CASES),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
