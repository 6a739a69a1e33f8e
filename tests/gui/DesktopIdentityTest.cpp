// How the desktop sees the installer's window: its class, the same in every
// locale (the desktop entry's StartupWMClass), and its icon.
#include "GuiTestSupport.h"
#include "Locales.h"

#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace {

const char* const APPLICATION_ID = "com.corvane.OnlineInstaller";

// In Turkish, where lower-casing "I" by the locale's rules gives "ı".
TEST_F(EndToEnd, WindowHasAFixedClassAndTheApplicationsIcon) {
    const std::string turkish = generatedLocale("tr_TR");
    ASSERT_FALSE(turkish.empty()) << "localedef could not generate tr_TR.UTF-8";
    serve(packageAddress(), slowPackage(package(1000)));
    InstallerRun::Options options = recordingOptions(m_temp.path());
    speak(&options, "tr_TR.UTF-8");
    options.environment["LOCPATH"] = turkish;
    InstallerRun run(options);
    const std::string window =
        screen::waitForWindow("Corvane Sürücü Yükleyicisi", WINDOW_TIMEOUT_MS);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ("WM_CLASS = \"" + std::string(APPLICATION_ID) + "\", \"" + APPLICATION_ID + "\"\n",
              runCommand("xprop -notype -id " + window + " WM_CLASS"));
    // Width, height and pixels of each size of the packaged icon.
    const int numbers = 2 + 48 * 48 + 2 + 128 * 128;
    EXPECT_EQ(
        std::to_string(numbers) + "\n",
        runCommand("xprop -id " + window + " -notype 32c _NET_WM_ICON | tr ',' '\\n' | wc -l"));
    EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
}

// The colour of a pixel of a window as it is on the screen: "srgb(r,g,b)".
std::string pixelOf(const std::string& window, int x, int y) {
    return runCommand("import -window " + window + " -format '%[pixel:p{" + std::to_string(x) +
                      "," + std::to_string(y) + "}]' info:-");
}

// Under GTK's XIM input method, the default of Japanese, Chinese and Korean
// without another input method running, the window looks as under the simple
// one: the theme's background in its corners and beside the size label.
TEST_F(EndToEnd, WindowKeepsTheThemesBackgroundUnderXim) {
    std::map<std::string, std::vector<std::string>> pixels;
    for (const char* inputMethod : {"gtk-im-context-simple", "xim"}) {
        serve(packageAddress(), slowPackage(package(1000)));
        InstallerRun::Options options = recordingOptions(m_temp.path());
        speak(&options, "ja_JP.UTF-8");
        options.environment["GTK_IM_MODULE"] = inputMethod;
        InstallerRun run(options);
        const std::string window =
            screen::waitForWindow("Corvane ドライバー インストーラー", WINDOW_TIMEOUT_MS);
        ASSERT_FALSE(window.empty()) << inputMethod;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // labels drawn
        const screen::Geometry size = screen::windowGeometry(window);
        for (const auto& [x, y] : {std::pair{2, 2}, std::pair{size.width - 3, size.height - 3},
                                   std::pair{size.width - 3, size.height / 2}}) {
            pixels[inputMethod].push_back(pixelOf(window, x, y));
        }
        EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
    }
    EXPECT_EQ(pixels["gtk-im-context-simple"], pixels["xim"]);
    for (const std::string& pixel : pixels["xim"]) {
        EXPECT_NE("srgb(0,0,0)", pixel);
    }
}

}  // namespace
