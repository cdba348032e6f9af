#include "core/storage/create_clone.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/icon/clone_icon.h"
#include "core/launcher/classifier.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"
#include "core/storage/unfinished_clone.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view web_app_source_name = "Isolated Web App";
constexpr std::string_view unnamed_program = "App";

// What the clone starts and how.
struct SourceProgram {
    std::string name;
    std::string path;
    std::string id;
    DetectedEngine engine = DetectedEngine::NativeDesktop;
    LaunchStrategy strategy = LaunchStrategy::AutoDetect;
    std::optional<std::string> webUrl;
};

// A web app always opens in a Chromium-family browser, whatever the request
// says about program and strategy.
Result<SourceProgram> web_app_source(const CloneCreateSpec& request, const std::string& slug) {
    TRY_ASSIGN(std::string url, normalize_web_url(request.webUrl.value_or("")));
    SourceProgram source;
    source.name = request.sourceAppName.value_or(std::string(web_app_source_name));
    source.id = "web." + slug;
    source.engine = DetectedEngine::Chromium;
    source.strategy = LaunchStrategy::ChromiumProfile;
    source.webUrl = std::move(url);
    return source;
}

// The last component of the path without its final extension (a leading dot
// is part of the name, not an extension); nothing when the path ends without
// a name of its own ("/", "..").
std::optional<std::string> file_stem(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    const std::size_t dot = last.rfind('.');
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
    if (!text::is_valid_utf8(stem)) return std::nullopt;
    return std::string(stem);
}

// The engine comes from the source program alone (its name, path and the
// slug of that name): the clone's own display name never decides it, so a
// Firefox clone called "Chromium tests" stays a Gecko clone. The stored
// application id is the clone's slug all the same.
Result<SourceProgram> desktop_program_source(const CloneCreateSpec& request, const std::string& slug) {
    const std::string path(text::trim(request.sourceAppPath));
    if (path.empty()) return unexpected(CoreError::source_app_not_found(""));
    const std::string display =
        request.sourceAppName ? *request.sourceAppName : file_stem(path).value_or(std::string(unnamed_program));
    const launcher::InstalledApp app = launcher::classify_app(display, path, slugify_name(display));

    SourceProgram source;
    source.name = display;
    source.path = path;
    source.id = slug;
    source.engine = app.engine;
    source.strategy = request.strategy == LaunchStrategy::AutoDetect ? app.recommendedStrategy : request.strategy;
    return source;
}

std::string profile_folder(const CloneCreateSpec& request, const CloneSettings& settings, const Uuid& id,
                           const std::string& name) {
    if (request.customProfileDirectory) {
        const std::string_view custom = text::trim(*request.customProfileDirectory);
        if (!custom.empty()) return std::string(custom);
    }
    return path_to_text(profile_dir_for_clone(id, name, fs::path(settings.defaultProfilesRoot)));
}

CloneInstance new_record(CloneCreateSpec& request, const Uuid& id, std::string name, const std::string& slug,
                         SourceProgram source, std::string profile) {
    CloneInstance clone;
    clone.id = id;
    clone.name = std::move(name);
    clone.kind = request.kind;
    clone.sourceAppName = std::move(source.name);
    clone.sourceAppPath = std::move(source.path);
    clone.sourceAppId = std::move(source.id);
    clone.detectedEngine = source.engine;
    clone.strategy = source.strategy;
    clone.webUrl = std::move(source.webUrl);
    clone.wmClassOrAumid = new_clone_window_class(slug, id);
    clone.profileDirectoryPath = std::move(profile);
    clone.iconStyle = std::move(request.iconStyle);
    clone.appearance = request.appearance;
    clone.isolateHomeAndKeyring = request.isolateHomeAndKeyring;
    clone.shareVscodeExtensions = request.shareVscodeExtensions;
    clone.eraseDataOnExit = request.eraseDataOnExit;
    clone.launchAtStartup = request.launchAtStartup;
    clone.isFavorite = false;
    clone.customArguments = std::move(request.customArguments);
    clone.environmentVariables = std::move(request.environmentVariables);
    clone.symlinkShare = request.symlinkShare;
    clone.proxy = std::move(request.proxy);
    clone.notes = std::move(request.notes);
    clone.createdAt = now_utc();
    clone.lastLaunchedAt = std::nullopt;
    clone.launchCount = 0;
    return clone;
}

}  // namespace

Result<CloneInstance> create_clone(const fs::path& root, CloneCreateSpec request) {
    return create_clone(root, std::move(request), ProfileFill());
}

Result<CloneInstance> create_clone(const fs::path& root, CloneCreateSpec request, const ProfileFill& fill) {
    TRY(store::create_data_folders(root));
    ignore_failure(remove_unfinished_clones(root), "best effort: what is left is met again by the next making");
    const CloneSettings settings = settings_or_default(load_settings(root));
    const Uuid id = uuid_v4();
    std::string name = sanitize_display_name(request.name);
    std::string slug = slugify_name(name);

    TRY_ASSIGN(SourceProgram source, request.kind == CloneKind::WebApp ? web_app_source(request, slug)
                                                                       : desktop_program_source(request, slug));
    std::string profile = profile_folder(request, settings, id, name);
    CloneInstance clone = new_record(request, id, std::move(name), slug, std::move(source), std::move(profile));
    TRY(check_chosen_profile_folder(root, clone.profileDirectoryPath));
    if (clone.eraseDataOnExit) TRY(check_ephemeral_profile_folder(root, clone));
    TRY_ASSIGN(UnfinishedClone making, UnfinishedClone::begin(root, clone, request.addToDockOrTaskbar));
    return finish_new_clone(root, making, std::move(clone), request.createDesktopShortcut, request.addToDockOrTaskbar,
                            fill);
}

std::string new_clone_window_class(std::string_view slug, const Uuid& id) {
    return "mirrovane-" + std::string(slug) + "-" + uuid_to_string(id).substr(0, 8);
}

Result<CloneInstance> finish_new_clone(const fs::path& root, UnfinishedClone& making, CloneInstance clone,
                                       bool desktop_shortcut, bool pin, const ProfileFill& fill) {
    const std::string id_text = uuid_to_string(clone.id);
    const fs::path icons = root / store::icons_folder_name;
    clone.iconPngPath = path_to_text(icons / (id_text + ".png"));
    clone.iconIcoPath = path_to_text(icons / (id_text + ".ico"));
    TRY(icon::render_clone_icon(clone.kind, clone.name, clone.iconStyle, fs::path(clone.iconPngPath),
                                fs::path(clone.iconIcoPath)));

    // The menu entry is the main shortcut; a clone made from an archive may
    // carry another machine's path, which never stays.
    const auto menu_path = launcher::start_menu_shortcut_path(clone);
    clone.shortcutPath = menu_path ? path_to_text(*menu_path) : std::string();
    CloneInstance building = clone;
    building.profileDirectoryPath = path_to_text(making.build_folder());
    TRY(launcher::prepare_profile_folders(building));
    TRY_ASSIGN(const fs::path shortcut, launcher::write_clone_shortcuts(clone, desktop_shortcut));
    clone.shortcutPath = path_to_text(shortcut);
    // A pin that cannot be made leaves the clone as good as without one.
    if (pin) ignore_failure(launcher::pin_to_taskbar(clone), "best effort: the clone works unpinned");
    const Result<void> filled = fill ? fill(making.build_folder()) : Result<void>();

    TRY(making.put_profile_in_place());
    TRY(store_append_clone(root, clone));
    making.finish();
    if (!filled) return unexpected(filled.error());
    return clone;
}

}  // namespace mirrovane
