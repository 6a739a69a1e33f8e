// How the desktop sees the installer's window: its class, the same in every
// locale (the desktop entry's StartupWMClass), and its icon.
#include "GuiTestSupport.h"
#include "Locales.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// How many pixels of the window's icons (_NET_WM_ICON, all sizes) are opaque
// red, as the toolkit gives them: 0xffff0000.
int redIconPixels(const std::string& window) {
    return std::atoi(
        runCommand("xprop -id " + window +
                   " -notype 32c _NET_WM_ICON | tr ',' '\\n' | grep -c '^ *4294901760$'")
            .c_str());
}

// A PNG written by Python's zlib: a square of side pixels, solid red, or (for
// the huge one) 1-bit grey, a few hundred kilobytes that are gigabytes once
// decoded.
void writePng(const std::string& path, int side, bool red) {
    const std::string script =
        "import struct,zlib,sys\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "w=int(sys.argv[2]); red=sys.argv[3]=='1'\n"
        "row=b'\\0'+(b'\\xff\\0\\0'*w if red else bytes(w//8))\n"
        "head=struct.pack('>IIBBBBB',w,w,8 if red else 1,2 if red else 0,0,0,0)\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',head)+"
        "chunk(b'IDAT',zlib.compress(row*w,9))+chunk(b'IEND',b''))\n";
    writeFile(path + ".py", script);
    EXPECT_EQ("", runCommand("python3 '" + path + ".py' '" + path + "' " + std::to_string(side) +
                             (red ? " 1" : " 0")));
}

// The theme's index, as the icon theme asks for it: the sizes it has.
const char* const HICOLOR_INDEX =
    "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,128x128/apps\n\n"
    "[48x48/apps]\nSize=48\nType=Fixed\n\n[128x128/apps]\nSize=128\nType=Fixed\n";

// Icons of the theme that XDG_DATA_DIRS names: used only where no other user
// can change them and small enough to decode at once; otherwise the packaged
// icons beside the program are, and the run goes on as ever.
TEST_F(EndToEnd, ThemeIconsAreBoundedAndTrustedLikeTheOthers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root";
    }
    ASSERT_EQ(0, ::chmod(m_temp.path().c_str(), 0755));
    const std::string red = m_temp.file("red.png");
    writePng(red, 48, true);
    const std::string huge = m_temp.file("huge.png");
    writePng(huge, 20000, false);
    const struct {
        const char* name;
        std::string icon;
        uid_t owner;
        bool themeIconShown;
    } cases[] = {
        {"trusted and small", red, 0, true},
        {"another user's", red, 65534, false},
        {"too large to decode", huge, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = m_temp.file("data-" + std::to_string(&c - cases));
        const std::string apps = data + "/icons/hicolor/48x48/apps";
        std::filesystem::create_directories(apps);
        std::filesystem::copy_file(c.icon, apps + "/" + APPLICATION_ID + ".png");
        // The theme is this folder's alone: icons of the machine's own (an
        // installed package's, say) never take part.
        writeFile(data + "/icons/hicolor/index.theme", HICOLOR_INDEX);
        ASSERT_EQ(0, ::chown(data.c_str(), c.owner, c.owner));
        serve(packageAddress(), slowPackage(package(1000)));
        InstallerRun::Options options = recordingOptions(m_temp.path());
        options.environment["XDG_DATA_DIRS"] = data;
        options.environment["XDG_DATA_HOME"] = m_temp.file("no-data-home");
        InstallerRun run(options);
        const std::string window =
            screen::waitForWindow("Corvane Driver Installer", WINDOW_TIMEOUT_MS);
        ASSERT_FALSE(window.empty());
        if (c.themeIconShown) {
            EXPECT_EQ(48 * 48, redIconPixels(window));
        } else {
            EXPECT_EQ(0, redIconPixels(window));
            EXPECT_EQ(std::to_string(2 + 48 * 48 + 2 + 128 * 128) + "\n",
                      runCommand("xprop -id " + window +
                                 " -notype 32c _NET_WM_ICON | tr ',' '\\n' | wc -l"))
                << "the packaged icons";
        }
        EXPECT_EQ(0, run.waitForExit(30000)) << run.standardError();
        EXPECT_TRUE(run.messages().empty());
    }
}

}  // namespace
