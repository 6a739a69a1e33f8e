// The real installer in the user's language: its window title and a message
// box, with German generated at test time for LOCPATH, and languages whose
// locale is not installed here.
#include "GuiTestSupport.h"
#include "Locales.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> environment;
    bool germanGenerated;
    const char* title;
    const char* caption;
    const char* incomplete;
    const char* okButton;  // the box's button, in the language too
};

const LanguageCase LANGUAGE_CASES[] = {
    {"german",
     {{"LANG", "de_DE.UTF-8"}},
     true,
     "Corvane-Treiber-Installer",
     "Warnung",
     "Der Corvane-Treiber wurde nicht vollständig heruntergeladen.\nWahrscheinlich gab es ein "
     "Problem mit der Internetverbindung.",
     "OK"},
    {"german_not_installed",
     {{"LANG", "de_DE.UTF-8"}},
     false,
     "Corvane-Treiber-Installer",
     "Warnung",
     "Der Corvane-Treiber wurde nicht vollständig heruntergeladen.\nWahrscheinlich gab es ein "
     "Problem mit der Internetverbindung.",
     "OK"},
    // Written right to left, in a window laid out right to left.
    {"arabic",
     {{"LANG", "ar_EG.UTF-8"}},
     false,
     "مثبّت برنامج تشغيل Corvane",
     "تحذير",
     "لم يُنزَّل برنامج تشغيل Corvane بالكامل.\nربما حدثت مشكلة في الاتصال بالإنترنت.",
     "موافق"},
    {"hebrew",
     {{"LANG", "he_IL.UTF-8"}},
     false,
     "מתקין מנהל ההתקן של Corvane",
     "אזהרה",
     "מנהל ההתקן של Corvane לא הורד במלואו.\nכנראה הייתה בעיה בחיבור לאינטרנט.",
     "אישור"},
    {"japanese",
     {{"LANG", "ja_JP.UTF-8"}},
     false,
     "Corvane ドライバー インストーラー",
     "警告",
     "Corvane ドライバーを完全にはダウンロードできませんでした。\nインターネット接続に問題があった"
     "可能性があります。",
     "OK"},
    // Without a language in LANG, GNU's list of languages: the first one with
    // a catalogue of the installer's.
    {"language_list",
     {{"LANG", "C.UTF-8"}, {"LANGUAGE", "ro:fr:de"}},
     false,
     "Programme d’installation du pilote Corvane",
     "Avertissement",
     "Le pilote Corvane n’a pas été entièrement téléchargé.\nIl y a probablement eu un problème "
     "de connexion Internet.",
     "OK"},
    {"c",
     {{"LANG", "C"}, {"LC_ALL", "C"}},
     false,
     "Corvane Driver Installer",
     "Warning",
     INCOMPLETE_TEXT,
     "OK"},
    {"without_catalogue",
     {{"LANG", "ro_RO.UTF-8"}},
     false,
     "Corvane Driver Installer",
     "Warning",
     INCOMPLETE_TEXT,
     "OK"},
};

class InLanguage : public EndToEnd, public ::testing::WithParamInterface<LanguageCase> {
protected:
    InLanguage() { m_readByScreenReader = true; }
};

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
    // The machine's own locales take no part.
    options.environment["LOCPATH"] =
        GetParam().germanGenerated ? generatedGermanLocales() : noGeneratedLocales();
    ASSERT_FALSE(options.environment["LOCPATH"].empty()) << "localedef failed";
    InstallerRun run(options);
    ASSERT_FALSE(screen::waitForWindow(GetParam().title, WINDOW_TIMEOUT_MS).empty());
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // one pass in
        EXPECT_TRUE(screen::screenshot(std::string(shots) + "/window-" + GetParam().name + ".png"));
    }
    EXPECT_FALSE(screen::waitForAccessible(std::string("push button|") + GetParam().okButton + "|",
                                           WINDOW_TIMEOUT_MS)
                     .empty())
        << screen::accessibleTree();
    ASSERT_TRUE(answer(GetParam().caption, "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{shownMessage(GetParam().caption, WARNING_STYLE,
                                                    GetParam().incomplete)},
              run.messages());
}

INSTANTIATE_TEST_SUITE_P(Environments, InLanguage, ::testing::ValuesIn(LANGUAGE_CASES),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

// A copy of the installer with catalogues beside it, in the German of the
// user's environment.
class CatalogueBesideTheProgram : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "a folder of another user needs root";
        }
        ASSERT_EQ(0, ::mkdir(m_program.c_str(), 0755));
        std::filesystem::copy_file(installerUnderTest(), m_program + "/OnlineInstallerWx");
    }

    // The catalogue beside the program, from these entries.
    void plant(const std::vector<std::pair<std::string, std::string>>& entries) {
        ASSERT_TRUE(compileCatalogue(
            m_program + "/locale/de/LC_MESSAGES/corvane-online-installer.mo", entries));
    }

    // Bytes as the German catalogue beside the program.
    void plantBytes(const std::string& bytes) {
        const std::string folder = m_program + "/locale/de/LC_MESSAGES";
        std::filesystem::create_directories(folder);
        writeFile(folder + "/corvane-online-installer.mo", bytes);
    }

    // The run goes on in English to its end, the package opened: the planted
    // texts never show.
    void expectEnglishRun() {
        const std::string content = package(300000);
        serve(packageAddress(), ScriptedResponse::ok(content));
        InstallerRun run(germanRun());
        ASSERT_FALSE(screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS).empty());
        expectOpenedWhole(run, content);
    }

    InstallerRun::Options germanRun() {
        InstallerRun::Options options = recordingOptions(m_temp.path());
        speak(&options, "de_DE.UTF-8");
        options.executable = m_program + "/OnlineInstallerWx";
        return options;
    }

    const std::string m_program = m_temp.file("bin");
};

TEST_F(CatalogueBesideTheProgram, PlantedByAnotherUserIsNotLoaded) {
    plant({{"Corvane Driver Installer", "Gepflanzter Titel"}, {"Warning", "Gepflanzt"}});
    ASSERT_EQ(0, ::chown((m_program + "/locale").c_str(), 65534, 65534));
    ScriptedResponse cut = ScriptedResponse::ok(package(1000000));
    cut.sendOnly = 600000;
    serve(packageAddress(), cut);
    InstallerRun run(germanRun());
    ASSERT_FALSE(screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS).empty());
    ASSERT_TRUE(answer("Warning", "Return"));
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
    EXPECT_EQ(std::vector<std::string>{INCOMPLETE}, run.messages());
}

// A catalogue whose size label takes other arguments than the English one:
// the label is formatted with the English text, and the run ends as always.
TEST_F(CatalogueBesideTheProgram, FormatWithOtherPlaceholdersIsNotUsed) {
    plant({{"Corvane Driver Installer", "Fehlerhafter Titel"},
           {"%s / %s MB", "%s / %s / %s / %s MB"},
           {"%s MB", "%d MB"}});
    const std::string content = package(1100000);  // three passes, two labels
    serve(packageAddress(), ScriptedResponse::ok(content));
    InstallerRun run(germanRun());
    ASSERT_FALSE(screen::waitForWindow("Fehlerhafter Titel", WINDOW_TIMEOUT_MS).empty());
    expectOpenedWhole(run, content);
}

// A catalogue that the toolkit's reader would go astray in: it is not read,
// and the run goes on in English.
TEST_F(CatalogueBesideTheProgram, MalformedOneIsNotRead) {
    const std::string header = "Content-Type: text/plain; charset=UTF-8\n";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Corvane Driver Installer", "Kaputter Titel"}};
    const std::string whole = catalogueBytes(header, entries);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage header", std::string("\xde\x12\x04\x95") + std::string(4096, '\xff')},
        {"truncated", whole.substr(0, whole.size() - 20)},
        {"plural forms nested 200000 deep",
         catalogueBytes(header + "Plural-Forms: nplurals=2; plural=" + std::string(200000, '(') +
                            "n != 1" + std::string(200000, ')') + ";\n",
                        entries)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plantBytes(c.bytes);
        expectEnglishRun();
        std::filesystem::remove(packagePath());
        std::filesystem::remove(openRecord());
    }
}

// Below a trusted locale folder, a folder on the way that another user can
// write, or a link into another user's folder, keeps that catalogue out.
TEST_F(CatalogueBesideTheProgram, FolderOnTheWayThatOthersCanChangeKeepsItOut) {
    const std::string planted = m_temp.file("others");
    ASSERT_TRUE(compileCatalogue(planted + "/LC_MESSAGES/corvane-online-installer.mo",
                                 {{"Corvane Driver Installer", "Gepflanzter Titel"}}));
    ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
    const std::string locale = m_program + "/locale";
    std::filesystem::create_directories(locale);
    for (const bool viaLink : {true, false}) {
        SCOPED_TRACE(viaLink ? "a link into another user's folder" : "a folder open to all");
        std::filesystem::remove_all(locale + "/de");
        if (viaLink) {
            ASSERT_EQ(0, ::symlink(planted.c_str(), (locale + "/de").c_str()));
        } else {
            ASSERT_TRUE(compileCatalogue(locale + "/de/LC_MESSAGES/corvane-online-installer.mo",
                                         {{"Corvane Driver Installer", "Gepflanzter Titel"}}));
            ASSERT_EQ(0, ::chmod((locale + "/de/LC_MESSAGES").c_str(), 0777));
        }
        expectEnglishRun();
        std::filesystem::remove(packagePath());
        std::filesystem::remove(openRecord());
    }
}

}  // namespace
