// The installed-program catalogue: keyword families in their order, the
// Electron files beside an executable, the scan of a fake machine (install
// locations and desktop entries), the sort, the Windows per-user file-name
// rule and the answer form.

#include "core/launcher/app_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json/writer.h"
#include "core/launcher/classifier.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;

// The three decisions the classifier makes about a program, bundled so that one comparison checks
// them together.
struct Classified {
    DetectedEngine engine;
    LaunchStrategy strategy;
    bool verified;

    friend bool operator==(const Classified&, const Classified&) = default;
};

Classified classified(const InstalledApp& app) {
    return {app.engine, app.recommendedStrategy, app.isVerifiedCompatible};
}

constexpr Classified chromium{DetectedEngine::Chromium, LaunchStrategy::ChromiumProfile, true};
constexpr Classified code_editor{DetectedEngine::VscodeFamily, LaunchStrategy::ElectronProfile, true};
constexpr Classified electron{DetectedEngine::Electron, LaunchStrategy::ElectronProfile, true};
constexpr Classified gecko{DetectedEngine::Gecko, LaunchStrategy::GeckoProfile, true};
constexpr Classified qt{DetectedEngine::QtOrTelegram, LaunchStrategy::HomeOverride, true};
// The only outcome that is not verified: a program no rule recognised.
constexpr Classified native{DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, false};

// Paths below a temporary folder take part in the classification; a random
// folder name that happens to hold a keyword would decide for them.
bool keyword_free(const fs::path& folder) {
    return classify_app("x", (folder / "x").string(), "x").engine == DetectedEngine::NativeDesktop;
}

// The execute bits matter, as a plain file on PATH is not accepted as a program. The content only
// has to exist, since no test here runs it.
void make_program(const fs::path& path) {
    testing::write_file(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

// Name, path and id are searched together, and a keyword counts anywhere in them, even inside a
// longer word. If several families match, the earlier one wins, so Discord below a chromium folder
// becomes a browser. Empty texts match nothing and end in the native fallback.
TEST(Classifier, FamiliesAreTriedInOrderOnTheLowerCasedJoinedTexts) {
    struct Case {
        const char* name;
        const char* path;
        const char* id;
        Classified expected;
    };
    const std::vector<Case> cases{
        {"Google Chrome", "/opt/google/chrome/chrome", "com.google.chrome", chromium},
        {"VIVALDI", "/opt/v/v", "x", chromium},
        {"Tool", "/home/Authorized/tools/tool", "tool", code_editor},   // "zed" inside a folder name
        {"Tool", "/srv/Cooperation/tool", "tool", chromium},            // "opera" inside a folder name
        {"Discord", "/usr/lib/chromium-shell/discord", "x", chromium},  // the browser family comes first
        {"Notion Firefox", "/x/y", "x", electron},                      // Electron before Gecko
        {"Codium", "/usr/bin/codium", "x", code_editor},
        {"Mail", "/usr/lib/thunderbird/thunderbird", "x", gecko},
        {"Telegram Desktop", "/opt/Telegram/Telegram", "org.telegram.desktop", qt},
        {"Vault", "/usr/bin/KeePassXC", "x", qt},
        {"Chat", "/x/y", "IM.SIGNAL.desktop", electron},  // the id counts too
        {"notepad2", "C:\\Tools\\notepad2.exe", "notepad2", native},
        {"", "", "", native},
    };
    for (const Case& row : cases) {
        const InstalledApp app = classify_app(row.name, row.path, row.id);
        EXPECT_EQ(classified(app), row.expected) << row.name << " " << row.path;
        // The texts come back exactly as they were given; lower-casing is for the matching only.
        EXPECT_EQ(app.name, row.name);
        EXPECT_EQ(app.executablePath, row.path);
        EXPECT_EQ(app.appId, row.id);
    }
    const InstalledApp fallback = classify_app("notepad2", "C:\\Tools\\notepad2.exe", "notepad2");
    EXPECT_EQ(fallback.compatibilityNoteEn,
              "Uses Virtual HOME / XDG / APPDATA isolation with selective links to Desktop, Documents & Downloads.");
    EXPECT_EQ(fallback.compatibilityNoteTr,
              "Masaüstü, Belgeler ve İndirilenler sembolik bağlarını koruyarak Sanal HOME / XDG / APPDATA izolasyonu "
              "uygular.");
}

// Sets three ranks against each other: browser keywords, then Electron files, then Gecko keywords.
// "Brave Browser" stays Chromium although app.asar is present, while "Firefox Fork" turns into
// Electron with that file and is Gecko without it.
TEST(Classifier, ElectronFilesBesideTheExecutableComeBeforeTheGeckoKeywords) {
    testing::TempHome home;
    const fs::path root = home.root();
    if (!keyword_free(root)) GTEST_SKIP() << "the temporary folder's name holds a keyword: " << root;
    testing::write_file(root / "asar" / "resources" / "app.asar", "");
    fs::create_directories(root / "pak" / "resources.pak");  // a folder counts too
    fs::create_directories(root / "dangling" / "resources");
    // A link whose target is missing must not count as the file being there. The linked folder
    // below is the opposite case: its target exists, so app.asar is found through it.
    fs::create_symlink(root / "nowhere", root / "dangling" / "resources" / "app.asar");
    fs::create_directories(root / "linked");
    fs::create_symlink(root / "asar" / "resources", root / "linked" / "resources");

    struct Case {
        const char* folder;
        const char* name;
        Classified expected;
    };
    const std::vector<Case> cases{
        {"asar", "Foo", electron},           {"pak", "Foo", electron},           {"linked", "Foo", electron},
        {"dangling", "Foo", native},         {"asar", "Firefox Fork", electron}, {"dangling", "Firefox Fork", gecko},
        {"asar", "Brave Browser", chromium},
    };
    for (const Case& row : cases) {
        // The executable itself is never created, so the answer depends only on the texts and on
        // what lies beside that path.
        const std::string path = (root / row.folder / "foo").string();
        EXPECT_EQ(classified(classify_app(row.name, path, "foo")), row.expected) << row.folder << " " << row.name;
    }
}

// A typed or browsed Linux program carries its stem as the name and id, as
// the wizard sends it; Chromium and Electron programs ship resources.pak
// beside the executable, so only the exact file name tells them apart.
TEST(Classifier, LinuxExecutableNamesMatchTheirFamilyExactlyWhereTheWindowsNamesDo) {
    testing::TempHome home;
    // The programs get a folder of their own so that home.root() stays without a resources.pak,
    // which the last check relies on.
    const fs::path root = home.root() / "programs";
    if (!keyword_free(root)) GTEST_SKIP() << "the temporary folder's name holds a keyword: " << root;
    fs::create_directories(root / "resources.pak");

    struct Case {
        const char* file_name;
        Classified expected;
    };
    // A name that misses its family falls through to the resources.pak beside it and shows as
    // Electron. "codec", "xcode" and "chrome-sandbox" merely contain a known name, and "Code"
    // differs in case, so all four take that path.
    const std::vector<Case> cases{
        {"chrome", chromium},         {"google-chrome-stable", chromium},
        {"msedge", chromium},         {"chromium", chromium},
        {"code", code_editor},        {"code-insiders", code_editor},
        {"codium", code_editor},      {"windsurf", code_editor},
        {"codec", electron},  // exact names only
        {"chrome-sandbox", electron}, {"Code", electron},
        {"xcode", electron},
    };
    for (const Case& row : cases) {
        const std::string path = (root / row.file_name).string();
        EXPECT_EQ(classified(classify_app(row.file_name, path, row.file_name)), row.expected) << path;
    }
    // The Gecko family comes after the Electron files, as its keywords do.
    EXPECT_EQ(classified(classify_app("x", (root / "firefox-esr").string(), "x")), electron);
    // One folder up there is no resources.pak, so the same file name now reaches the Gecko rule.
    EXPECT_EQ(classified(classify_app("x", (home.root() / "firefox-esr").string(), "x")), gecko);
}

// The answer is compared as one string, so the order of the keys is checked along with their
// values. A missing desktop entry is an empty string, whereas a missing icon is null.
TEST(Classifier, AnswerFormHasEveryKeyInOrder) {
    json::Writer writer;
    write_installed_app(writer, classify_app("Telegram Desktop", "/opt/Telegram/Telegram", "org.telegram.desktop"));
    EXPECT_EQ(writer.text(),
              "{\"name\":\"Telegram Desktop\",\"executablePath\":\"/opt/Telegram/Telegram\","
              "\"desktopEntryOrShortcut\":\"\",\"appId\":\"org.telegram.desktop\",\"iconPath\":null,"
              "\"engine\":\"qtOrTelegram\",\"recommendedStrategy\":\"homeOverride\","
              "\"compatibilityNoteEn\":\"Supports isolated profile directory via Virtual HOME / APPDATA redirection.\","
              "\"compatibilityNoteTr\":\"Sanal HOME / APPDATA yönlendirmesiyle ayrı hesap oturumlarını destekler.\","
              "\"isVerifiedCompatible\":true}");
}

// A machine of its own: programs at their install locations below a probe
// root, runnable files on PATH, and desktop entries in the user's and two
// system data folders.
class CatalogueScanTest : public ::testing::Test {
protected:
    // Everything the scan consults is redirected below the temporary home, so that programs
    // installed on the real machine cannot get into the results.
    void SetUp() override {
        machine = home.root() / "machine";
        bin = home.root() / "bin";
        platform::testing::set_probe_root(machine);
        home.environment().set("PATH", bin.string());
        // The relative folder stands between two absolute ones: it must be passed over without
        // ending the list, and the Discord entry in system-two shows that the scan got past it.
        home.environment().set("XDG_DATA_DIRS", (home.root() / "system-one").string() +
                                                    ":relative/ignored:" + (home.root() / "system-two").string());
    }
    // The probe root is set outside the fixture and would outlive it, so it is cleared here before
    // the temporary folder it points to goes away.
    void TearDown() override { platform::testing::set_probe_root({}); }

    // Surrounds the keys with a comment line and a second group. The Name=Other in that group must
    // not replace the name of the entry itself.
    void entry(const fs::path& file, const std::string& keys) {
        testing::write_file(file,
                            "# made by the test\n[Desktop Entry]\n" + keys + "\n[Desktop Action new]\nName=Other\n");
    }

    testing::TempHome home;
    fs::path machine;
    fs::path bin;
};

// Install locations are looked at before desktop entries, and a program appears once, whether it
// is met again by path or by name. Every file below either ends up in the expected list or stands
// for one reason to leave it out.
TEST_F(CatalogueScanTest, FindsInstalledProgramsAndEntriesOnceEachInSortedOrder) {
    if (!keyword_free(home.root())) GTEST_SKIP() << "the temporary folder's name holds a keyword: " << home.root();
    make_program(machine / "opt/google/chrome/chrome");
    make_program(machine / "usr/lib/firefox-esr/firefox-esr");  // the second Firefox location
    make_program(machine / "opt/Telegram/Telegram");
    make_program(machine / "usr/bin/telegram-desktop");  // loses to the first location
    make_program(machine / "usr/share/code/code");
    fs::create_directories(machine / "opt/brave.com/brave");
    // A dangling link at an install location does not count as an installed program, so Brave is
    // missing from the result.
    fs::create_symlink(machine / "nowhere", machine / "opt/brave.com/brave/brave");

    fs::create_directories(bin);
    // The menu entry runs this link, which leads to the Firefox already found at its install
    // location, so "Firefox ESR" is not listed a second time.
    fs::create_symlink(machine / "usr/lib/firefox-esr/firefox-esr", bin / "firefox-esr");
    // google-chrome-stable is a separate file and not a link to the installed Chrome, so its entry
    // can only be recognised as a repeat by the name "Google Chrome".
    for (const char* name : {"google-chrome-stable", "foo-tool", "foo-other", "gimp", "crash-reporter", "notepad",
                             "discord-canary", "flat", "mirrovane"})
        make_program(bin / name);
    testing::write_file(bin / "not-runnable", "");
    const fs::path spaced = home.root() / "apps dir" / "bar app";
    make_program(spaced);

    const fs::path user = home.data_home() / "applications";
    entry(user / "firefox-esr.desktop", "Type=Application\nName=Firefox ESR\nExec=firefox-esr %u");
    entry(user / "chrome.desktop", "Type=Application\nName=Google Chrome\nExec=google-chrome-stable");
    // A hidden entry in the user's folder also hides the system entry with the same file name, so
    // GIMP is not listed although system-one offers it.
    entry(user / "gimp.desktop", "Type=Application\nName=GIMP\nExec=gimp\nHidden=true");
    entry(user / "Mirrovane" / "Work.desktop", "Type=Application\nName=Work clone\nExec=notepad --launch-clone x");
    // The blank in the path needs the quotes in Exec, and the arguments after it are dropped. The
    // subfolder becomes part of the id, so vendor/bar.desktop is vendor-bar.
    entry(user / "vendor" / "bar.desktop",
          "Type=Application\nName=Bar Signal\nExec=\"" + spaced.string() + "\" --x %U");
    // Hides the system entry foo.desktop, which has the same id. The translated name is ignored,
    // and foo-again.desktop is dropped because its name differs from "Foo Tool" only in case.
    entry(user / "foo.desktop", "Type=Application\nName=Foo Tool\nName[de]=Foo Werkzeug\nExec=foo-tool %F");
    // This entry and several after it run notepad but are refused. A refused entry must not mark
    // its program as taken, or "Text Editor", which runs notepad too, would be lost.
    entry(user / "updater.desktop", "Type=Application\nName=Software Updater\nExec=notepad");
    entry(user / "crash.desktop", "Type=Application\nName=Reporter\nExec=crash-reporter");
    entry(user / "nodisplay.desktop", "Type=Application\nName=Quiet\nExec=notepad\nNoDisplay=true");
    entry(user / "terminal.desktop", "Type=Application\nName=Console\nExec=notepad\nTerminal=true");
    entry(user / "link.desktop", "Type=Link\nName=Site\nURL=https://example.com\nExec=notepad");
    entry(user / "flatpak.desktop", "Type=Application\nName=Flat\nExec=flat\nX-Flatpak=org.example.Flat");
    entry(user / "not-runnable.desktop", "Type=Application\nName=Nope\nExec=not-runnable");
    entry(user / "missing.desktop", "Type=Application\nName=Gone\nExec=/nowhere/program");
    // A command whose quote is never closed is left out and does not stop the scan.
    entry(user / "broken.desktop", "Type=Application\nName=Broken\nExec=\"unterminated");
    // The content would make a valid entry; only the file extension keeps it out.
    testing::write_file(user / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notepad\n");
    entry(home.root() / "system-one/applications/gimp.desktop", "Type=Application\nName=GIMP\nExec=gimp");
    entry(home.root() / "system-one/applications/foo.desktop", "Type=Application\nName=Foo\nExec=foo-other");
    entry(home.root() / "system-one/applications/foo-again.desktop", "Type=Application\nName=foo tool\nExec=foo-other");
    entry(home.root() / "system-one/applications/editor.desktop",
          "Type=Application\nName=Text Editor\nExec=notepad %f");
    // This program's own installed menu entry.
    entry(home.root() / "system-one/applications/mirrovane.desktop",
          "Type=Application\nName=Mirrovane\nExec=mirrovane");
    entry(home.root() / "system-two/applications/discord.desktop",
          "Type=Application\nName=Discord Canary\nExec=discord-canary");

    struct Found {
        std::string name;
        std::string path;
        std::string id;
        Classified classification;
    };
    std::vector<Found> found;
    for (const InstalledApp& app : scan_installed_apps())
        found.push_back({app.name, app.executablePath, app.appId, classified(app)});

    // Recognised programs come first in order of name, then the two native ones. Names and ids of
    // programs found at install locations come from the catalogue, and those from menu entries
    // come from the entry and its file name.
    const std::vector<Found> expected{
        {"Bar Signal", spaced.string(), "vendor-bar", electron},
        {"Discord Canary", (bin / "discord-canary").string(), "discord", electron},
        {"Google Chrome", (machine / "opt/google/chrome/chrome").string(), "com.google.chrome", chromium},
        {"Mozilla Firefox", (machine / "usr/lib/firefox-esr/firefox-esr").string(), "org.mozilla.firefox", gecko},
        {"Telegram Desktop", (machine / "opt/Telegram/Telegram").string(), "org.telegram.desktop", qt},
        {"Visual Studio Code", (machine / "usr/share/code/code").string(), "com.microsoft.vscode", code_editor},
        {"Foo Tool", (bin / "foo-tool").string(), "foo", native},
        {"Text Editor", (bin / "notepad").string(), "editor", native},
    };
    // Stops the test on a different count, because the loop below indexes both lists.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(found[index].name, expected[index].name);
        EXPECT_EQ(found[index].path, expected[index].path) << expected[index].name;
        EXPECT_EQ(found[index].id, expected[index].id) << expected[index].name;
        EXPECT_EQ(found[index].classification, expected[index].classification) << expected[index].name;
    }
}

TEST_F(CatalogueScanTest, CollectorUsesAndFillsTheSeenNames) {
    make_program(machine / "opt/google/chrome/chrome");
    make_program(machine / "usr/share/spotify/spotify");
    std::vector<InstalledApp> result;
    // Names are kept in lower case. With "spotify" already present, the Spotify program that
    // exists on the machine is not added.
    SeenNames seen{"spotify"};
    collect_installed_apps(result, seen);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].name, "Google Chrome");
    EXPECT_EQ(seen, (SeenNames{"google chrome", "spotify"}));

    // A program already in the list is not listed again under another name.
    fs::create_directories(bin);
    fs::create_symlink(machine / "opt/google/chrome/chrome", bin / "chrome-link");
    entry(home.data_home() / "applications/chrome-link.desktop",
          "Type=Application\nName=Chrome Link\nExec=chrome-link");
    // The second call works on the same list and names. Chrome is neither repeated from its
    // install location nor added as "Chrome Link", a name not seen before, because the link leads
    // to a path already in the list.
    collect_installed_apps(result, seen);
    EXPECT_EQ(result.size(), 1u);
}

TEST(CatalogueSort, VerifiedFirstThenLowerCasedNamesByteByByteKeepingTies) {
    struct Row {
        const char* name;
        bool verified;
        // Stored in executablePath below, so that rows whose names compare equal can still be told
        // apart after sorting.
        const char* tag;
    };
    const std::vector<Row> rows{
        {"AcmeTool", false, "1"},     {"Vivaldi", true, "2"}, {"Éclair", true, "3"},    {"Zed", true, "4"},
        {"code", true, "first"},      {"Discord", true, "5"}, {"Code", true, "second"}, {"Claude", true, "6"},
        {"Code Insiders", true, "7"}, {"ärger", false, "8"},  {"Zebra", false, "9"},    {"Brave Browser", true, "10"},
    };
    std::vector<InstalledApp> apps;
    for (const Row& row : rows) {
        InstalledApp app;
        app.name = row.name;
        app.isVerifiedCompatible = row.verified;
        app.executablePath = row.tag;
        apps.push_back(app);
    }
    // "code" and "Code" are equal once lower-cased, so only a stable sort keeps them in input
    // order. The comparison goes by UTF-8 bytes and not by alphabet: É and ä begin with byte 0xC3,
    // above 'z' at 0x7A, so each comes last in its group.
    std::stable_sort(apps.begin(), apps.end(), compare_installed_apps);
    std::vector<std::string> order;
    for (const InstalledApp& app : apps) order.push_back(app.name + "#" + app.executablePath);
    EXPECT_EQ(order, (std::vector<std::string>{"Brave Browser#10", "Claude#6", "code#first", "Code#second",
                                               "Code Insiders#7", "Discord#5", "Vivaldi#2", "Zed#4", "Éclair#3",
                                               "AcmeTool#1", "Zebra#9", "ärger#8"}));
}

// The extension is matched in any case and only the last one is removed, so "a.b.Exe" gives "a.b".
// Uninstallers, updaters, crash reporters and helpers give nothing, and neither does a name with
// an empty stem or one that is not valid UTF-8.
TEST(WindowsProgramFiles, OnlyExecutablesThatAreNotInstallersOrHelpersGiveTheirStem) {
    struct Case {
        std::string file_name;
        std::optional<std::string> stem;
    };
    const std::vector<Case> cases{
        {"Foo.exe", "Foo"},
        {"Code.EXE", "Code"},
        {"a.b.Exe", "a.b"},
        {"unins000.exe", std::nullopt},
        {"Update.exe", std::nullopt},
        {"CrashReporter.exe", std::nullopt},
        {"GPU Helper.exe", std::nullopt},
        {".exe", std::nullopt},
        {"App.exe.bak", std::nullopt},
        {"App", std::nullopt},
        {"\xFF\xFE.exe", std::nullopt},
    };
    for (const Case& row : cases) EXPECT_EQ(windows_program_stem(row.file_name), row.stem) << row.file_name;
}

}  // namespace
}  // namespace mirrovane::launcher
