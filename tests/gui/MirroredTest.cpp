// The window in a language written right to left is mirrored as a whole:
// the gauge fills from the right, the megabytes and Cancel sit at the left,
// the status line starts at the right; in a language written left to right
// (each of the other new ones, at the larger font; Japanese under XIM; and in
// English, where a right-to-left language has no catalogue) it is not.
// Nothing is cut at the usual font size or at 1.5 times it.
#include "GuiTestSupport.h"
#include "Locales.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool holds(const Box& inner, int slack) const {
        return inner.x >= x - slack && inner.y >= y - slack && inner.right() <= right() + slack &&
               inner.bottom() <= bottom() + slack;
    }
};

// An object as accessible-tree --extents gives it.
struct Shown {
    std::string role, name;
    Box box;
    std::optional<Box> text;  // where its text is drawn, when it has text
};

std::optional<Box> boxOf(const std::string& field) {
    Box box;
    char comma = 0;
    std::istringstream in(field);
    if (!(in >> box.x >> comma >> box.y >> comma >> box.width >> comma >> box.height))
        return std::nullopt;
    return box;
}

std::vector<Shown> objectsOf(const std::string& tree) {
    std::vector<Shown> objects;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line.substr(line.find_first_not_of(' ')));
        for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
        if (fields.size() < 6) continue;
        const std::optional<Box> box = boxOf(fields[5]);
        if (!box) continue;
        objects.push_back(
            {fields[0], fields[1], *box, fields.size() > 6 ? boxOf(fields[6]) : std::nullopt});
    }
    return objects;
}

struct MirrorCase {
    const char* name;
    const char* lang;
    const char* fontScale;  // GDK_DPI_SCALE
    bool mirrored;
    const char* title;
    const char* waiting;           // the status line during a stall
    const char* inputMethod = "";  // GTK_IM_MODULE; empty: GTK's choice
};

const MirrorCase MIRROR_CASES[] = {
    {"arabic", "ar_EG.UTF-8", "1", true, "مثبّت برنامج تشغيل Corvane", "في انتظار الخادم..."},
    {"arabic_large_font", "ar_EG.UTF-8", "1.5", true, "مثبّت برنامج تشغيل Corvane",
     "في انتظار الخادم..."},
    {"hebrew", "he_IL.UTF-8", "1", true, "מתקין מנהל ההתקן של Corvane", "ממתין לשרת..."},
    {"hebrew_large_font", "he_IL.UTF-8", "1.5", true, "מתקין מנהל ההתקן של Corvane",
     "ממתין לשרת..."},
    // The other new languages, at the larger font.
    {"cs", "cs_CZ.UTF-8", "1.5", false, "Instalátor ovladače Corvane", "čeká se na server..."},
    {"sv", "sv_SE.UTF-8", "1.5", false, "Installationsprogram för Corvane-drivrutinen",
     "väntar på servern..."},
    {"da", "da_DK.UTF-8", "1.5", false, "Installationsprogram til Corvane-driveren",
     "venter på serveren..."},
    {"fi", "fi_FI.UTF-8", "1.5", false, "Corvane-ajurin asennusohjelma", "odotetaan palvelinta..."},
    {"nb", "nb_NO.UTF-8", "1.5", false, "Installasjonsprogram for Corvane-driveren",
     "venter på serveren..."},
    {"hu", "hu_HU.UTF-8", "1.5", false, "Corvane illesztőprogram-telepítő",
     "várakozás a kiszolgálóra..."},
    {"uk", "uk_UA.UTF-8", "1.5", false, "Інсталятор драйвера Corvane", "очікування сервера..."},
    {"el", "el_GR.UTF-8", "1.5", false, "Πρόγραμμα εγκατάστασης προγράμματος οδήγησης Corvane",
     "αναμονή για τον διακομιστή..."},
    {"id", "id_ID.UTF-8", "1.5", false, "Penginstal Driver Corvane", "menunggu server..."},
    {"vi", "vi_VN.UTF-8", "1.5", false, "Trình cài đặt trình điều khiển Corvane",
     "đang chờ máy chủ..."},
    // Japanese under XIM, GTK's default where no other input method runs.
    {"japanese_xim", "ja_JP.UTF-8", "1", false, "Corvane ドライバー インストーラー",
     "サーバーを待っています…", "xim"},
    {"german", "de_DE.UTF-8", "1", false, "Corvane-Treiber-Installer", "Warten auf den Server…"},
    {"persian_without_catalogue", "fa_IR.UTF-8", "1", false, "Corvane Driver Installer",
     "waiting for the server..."},
};

class Mirrored : public EndToEnd, public ::testing::WithParamInterface<MirrorCase> {
protected:
    Mirrored() { m_readByScreenReader = true; }
};

TEST_P(Mirrored, AsTheLanguageIsWritten) {
    ScriptedResponse stalled = ScriptedResponse::ok(package(2 * 1024 * 1024));
    stalled.sendOnly = 100000;
    stalled.closeAfterSending = false;
    serve(packageAddress(), stalled);
    InstallerRun::Options options = recordingOptions(m_temp.path());
    speak(&options, GetParam().lang);
    options.environment["LOCPATH"] = noGeneratedLocales();
    options.environment["GDK_DPI_SCALE"] = GetParam().fontScale;
    options.environment["GTK_IM_MODULE"] = GetParam().inputMethod;
    InstallerRun run(options);
    const std::string window = screen::waitForWindow(GetParam().title, WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    const std::string waiting = std::string("label|") + GetParam().waiting + "|";
    ASSERT_FALSE(screen::waitForAccessible(waiting, 60000).empty()) << screen::accessibleTree();
    const std::string tree = screen::accessibleTreeWithExtents();
    if (const char* shots = std::getenv("OI_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            screen::screenshot(std::string(shots) + "/mirrored-" + GetParam().name + ".png"));
    }
    std::map<std::string, Shown> found;  // the frame, the gauge, the size, the status, Cancel
    std::vector<Shown> labels;
    for (const Shown& object : objectsOf(tree)) {
        if (object.role == "frame" || object.role == "progress bar" || object.role == "push button")
            found[object.role] = object;
        if (object.role == "label" && object.text) labels.push_back(object);
        if (object.role == "label" && object.name.find(" / ") != std::string::npos)
            found["size"] = object;
        if (object.role == "label" && object.name == GetParam().waiting) found["status"] = object;
    }
    for (const char* part : {"frame", "progress bar", "push button", "size", "status"})
        ASSERT_EQ(1u, found.count(part)) << part << " not in\n" << tree;
    const Box& gauge = found["progress bar"].box;
    ASSERT_TRUE(found["status"].text) << tree;
    const Box& status = *found["status"].text;
    if (GetParam().mirrored) {
        EXPECT_LT(found["size"].box.x, gauge.x) << tree;
        EXPECT_LT(found["push button"].box.x, gauge.x) << tree;
        EXPECT_NEAR(gauge.right(), status.right(), 4) << tree;  // it starts at the right
    } else {
        EXPECT_GT(found["size"].box.x, gauge.x) << tree;
        EXPECT_GT(found["push button"].box.x, gauge.x) << tree;
        EXPECT_NEAR(gauge.x, status.x, 4) << tree;
    }
    // Nothing cut: every text inside its label, every label inside the window.
    const Box& frame = found["frame"].box;
    for (const Shown& label : labels) {
        EXPECT_TRUE(label.box.holds(*label.text, 1)) << label.name << "\n" << tree;
        EXPECT_TRUE(frame.holds(label.box, 0)) << label.name << "\n" << tree;
    }
    screen::requestClose(window);
    EXPECT_EQ(0, run.waitForExit(EXIT_TIMEOUT_MS));
}

INSTANTIATE_TEST_SUITE_P(Languages, Mirrored, ::testing::ValuesIn(MIRROR_CASES),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
