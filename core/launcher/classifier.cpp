/*
 * Sorts a program into one of six fixed families and fills an InstalledApp from the family chosen.
 * The name, path and application id are joined into one lower-cased haystack, which is tested
 * against an ordered keyword table. Between the third and fourth table entries the file system is
 * asked whether Electron's files lie beside the executable, and a program that nothing matches
 * gets the fallback. Nothing is remembered between calls, and the order of the table is part of
 * the result.
 */
#include "core/launcher/classifier.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/entries.h"
#include "core/platform/programs.h"
#include "core/text/unicode.h"

namespace mirrovane::launcher {

namespace {

namespace fs = std::filesystem;

// What a match decides for the program. The notes are views of string literals, so they stay valid
// for the whole run.
struct Family {
    DetectedEngine engine;
    LaunchStrategy strategy;
    // False only in the fallback; the catalogue sorts verified programs first.
    bool verified;
    std::string_view note_en;
    std::string_view note_tr;
};

constexpr Family chromium_browsers{
    DetectedEngine::Chromium, LaunchStrategy::ChromiumProfile, true,
    "Verified: isolated --user-data-dir + separate WMClass/profile & optional proxy.",
    "Doğrulandı: izole --user-data-dir + ayrı görev çubuğu sınıfı ve isteğe bağlı proxy."};
constexpr Family code_editors{
    DetectedEngine::VscodeFamily, LaunchStrategy::ElectronProfile, true,
    "Verified AI IDE / Code Editor: isolates --user-data-dir, Virtual HOME (~/.gemini, ~/.cursor, ~/.claude) & keyring.",
    "Doğrulandı (IDE / Yapay Zekâ): --user-data-dir, Sanal HOME (~/.gemini, ~/.cursor, ~/.claude) ve anahtar zincirini "
    "izole eder."};
// Reached in two ways: through its keywords, or through the folder probe when no keyword names the
// program.
constexpr Family electron_apps{
    DetectedEngine::Electron, LaunchStrategy::ElectronProfile, true,
    "Verified Electron app: isolates --user-data-dir, Virtual HOME/APPDATA & keyring so fresh logins stay separate.",
    "Doğrulandı (Electron): --user-data-dir, Sanal HOME/APPDATA ve anahtar deposunu ayırarak sıfır oturum açar."};
constexpr Family gecko_browsers{
    DetectedEngine::Gecko, LaunchStrategy::GeckoProfile, true,
    "Verified Firefox/Gecko app: launches with -no-remote -profile for independent sessions.",
    "Doğrulandı (Firefox/Gecko): bağımsız oturumlar için -no-remote -profile kullanır."};
constexpr Family qt_and_telegram{DetectedEngine::QtOrTelegram, LaunchStrategy::HomeOverride, true,
                                 "Supports isolated profile directory via Virtual HOME / APPDATA redirection.",
                                 "Sanal HOME / APPDATA yönlendirmesiyle ayrı hesap oturumlarını destekler."};
// Isolates as qt_and_telegram does, but unverified, since nothing about the program was
// recognised.
constexpr Family fallback{
    DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, false,
    "Uses Virtual HOME / XDG / APPDATA isolation with selective links to Desktop, Documents & Downloads.",
    "Masaüstü, Belgeler ve İndirilenler sembolik bağlarını koruyarak Sanal HOME / XDG / APPDATA izolasyonu uygular."};

using ExecutableNames = std::vector<std::string_view> platform::FamilyExecutableNames::*;

// Keywords must be written in lower case, because the haystack they are sought in is lower-cased.
struct KeywordFamily {
    const Family* family = nullptr;
    // The Electron entry fills all 16 slots, so one more keyword there needs a larger array.
    std::array<std::string_view, 16> keywords;  // unused slots stay empty
    // The platform's executable file names of the family, which match the
    // executable's own file name exactly (a Linux program has no ".exe" for
    // a keyword to catch: /usr/share/code/code); none when null.
    ExecutableNames executable_names = nullptr;
};

// Tested in this order; the first family with a keyword anywhere in the
// haystack decides, so a keyword inside a longer word counts.
constexpr std::array<KeywordFamily, 5> keyword_families{{
    {&chromium_browsers,
     {"google-chrome", "google chrome", "chrome.exe", "chromium", "brave", "msedge", "microsoft-edge", "microsoft edge",
      "vivaldi", "opera", "thorium", "ungoogled"},
     &platform::FamilyExecutableNames::chromium_browsers},
    {&code_editors,
     {"antigravity", "cursor", "windsurf", "visual studio code", "vscode", "code.exe", "codium", "zed"},
     &platform::FamilyExecutableNames::code_editors},
    {&electron_apps,
     {"discord", "slack", "claude", "notion", "obsidian", "spotify", "postman", "insomnia", "linear", "figma",
      "whatsapp", "teams", "element", "signal", "github desktop", "bitwarden"}},
    {&gecko_browsers,
     {"firefox", "zen-browser", "zen.exe", "librewolf", "floorp", "waterfox", "thunderbird"},
     &platform::FamilyExecutableNames::gecko_browsers},
    {&qt_and_telegram, {"telegram", "viber", "keepassxc"}},
}};

// The family whose keywords come before the Electron folder probe.
constexpr std::size_t families_before_probe = 3;

// Expects `haystack` lower-cased and `file_name` in its original case.
bool has_keyword(const KeywordFamily& family, std::string_view haystack, std::string_view file_name) {
    for (std::string_view keyword : family.keywords)
        if (!keyword.empty() && haystack.find(keyword) != std::string_view::npos) return true;
    // The file name is empty for an empty path or one ending in a slash; the keywords alone then
    // decide.
    if (family.executable_names == nullptr || file_name.empty()) return false;
    for (std::string_view name : platform::family_executable_names().*family.executable_names)
        if (name == file_name) return true;
    return false;
}

// Electron ships its code as resources/app.asar, or its resources as
// resources.pak, beside the executable.
bool has_electron_files(std::string_view executable_path) {
    const fs::path executable{std::string(executable_path)};
    // A bare program name has no folder; the probe would otherwise look relative to the current
    // directory.
    if (!executable.has_parent_path()) return false;
    const fs::path folder = executable.parent_path();
    return platform::exists_following_links(folder / "resources" / "app.asar") ||
           platform::exists_following_links(folder / "resources.pak");
}

// The reference is to one of the constants above, so it outlives the call.
const Family& classify(std::string_view name, std::string_view executable_path, std::string_view application_id) {
    const std::string haystack =
        text::to_lower(name) + " " + text::to_lower(executable_path) + " " + text::to_lower(application_id);
    // Keeps its case, unlike the haystack, for the exact comparison with the platform's names.
    const std::string file_name = fs::path(std::string(executable_path)).filename().string();
    for (std::size_t index = 0; index < keyword_families.size(); ++index) {
        // Comes up at index 3, once the first three families have failed: a program whose name
        // says only "telegram" but which has resources.pak beside it is classed as Electron. A
        // match in those three families also spares the disk access.
        if (index == families_before_probe && has_electron_files(executable_path)) return electron_apps;
        if (has_keyword(keyword_families[index], haystack, file_name)) return *keyword_families[index].family;
    }
    // Three empty texts end here too: their haystack is two spaces, which holds no keyword, and
    // there is no folder to probe.
    return fallback;
}

}  // namespace

InstalledApp classify_app(std::string_view name, std::string_view executable_path, std::string_view application_id) {
    const Family& family = classify(name, executable_path, application_id);
    InstalledApp app;
    app.name = std::string(name);
    app.executablePath = std::string(executable_path);
    app.appId = std::string(application_id);
    app.engine = family.engine;
    app.recommendedStrategy = family.strategy;
    app.compatibilityNoteEn = std::string(family.note_en);
    app.compatibilityNoteTr = std::string(family.note_tr);
    app.isVerifiedCompatible = family.verified;
    return app;
}

}  // namespace mirrovane::launcher
