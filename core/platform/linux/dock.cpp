// Linux backend: the dock is GNOME Shell's list of favourites, the string
// array `favorite-apps` of the GSettings schema `org.gnome.shell`, read and
// written through GIO. GIO is one of the lazily loaded libraries; its
// functions are taken by their names from the loaded library and typed by its
// own header, so the core defines no GLib symbol of its own (the shell module
// links GLib for real in the same process). Without the schema, or with a
// schema whose key has another type, there is no dock.

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "core/platform/dock.h"
#include "core/platform/lazy_library.h"
#include "core/platform/linux/lazy_forwarding.h"
#include "core/platform/programs.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* dock_schema_id = "org.gnome.shell";
constexpr const char* favourites_key = "favorite-apps";

template <class Function>
Function gio_function(const char* name) {
    return reinterpret_cast<Function>(linux_backend::required_lazy_symbol(LazyLibrary::Gio, name));
}

// GIO's (or, through its dependencies, GLib's) own `function`, looked up once.
#define MIRROVANE_GIO(function)                                                     \
    ([] {                                                                           \
        static const auto address = gio_function<decltype(&(function))>(#function); \
        return address;                                                             \
    }())

// The settings that hold the favourites, released with the object.
class DockSettings {
public:
    explicit DockSettings(GSettings* settings) : settings_(settings) {}
    DockSettings(DockSettings&& other) noexcept : settings_(std::exchange(other.settings_, nullptr)) {}
    DockSettings(const DockSettings&) = delete;
    DockSettings& operator=(const DockSettings&) = delete;
    DockSettings& operator=(DockSettings&&) = delete;
    ~DockSettings() {
        if (settings_) MIRROVANE_GIO(g_object_unref)(settings_);
    }

    std::vector<std::string> read() const {
        gchar** listed = MIRROVANE_GIO(g_settings_get_strv)(settings_, favourites_key);
        std::vector<std::string> ids;
        for (gchar** id = listed; id && *id; ++id) ids.emplace_back(*id);
        MIRROVANE_GIO(g_strfreev)(listed);
        return ids;
    }

    bool write(const std::vector<std::string>& ids) const {
        std::vector<const gchar*> texts;
        texts.reserve(ids.size() + 1);
        for (const std::string& id : ids) texts.push_back(id.c_str());
        texts.push_back(nullptr);
        if (!MIRROVANE_GIO(g_settings_set_strv)(settings_, favourites_key, texts.data())) return false;
        // The change reaches the settings' store before the command returns,
        // so the dock shows it and the next read sees it.
        MIRROVANE_GIO(g_settings_sync)();
        return true;
    }

private:
    GSettings* settings_ = nullptr;
};

bool favourites_key_is_usable(GSettingsSchema* schema) {
    if (!MIRROVANE_GIO(g_settings_schema_has_key)(schema, favourites_key)) return false;
    GSettingsSchemaKey* key = MIRROVANE_GIO(g_settings_schema_get_key)(schema, favourites_key);
    const bool is_list = MIRROVANE_GIO(g_variant_type_equal)(MIRROVANE_GIO(g_settings_schema_key_get_value_type)(key),
                                                             G_VARIANT_TYPE_STRING_ARRAY);
    MIRROVANE_GIO(g_settings_schema_key_unref)(key);
    return is_list;
}

// The dock's settings when the schema is installed (GIO reads its schema
// folders once per process, from XDG_DATA_DIRS and GSETTINGS_SCHEMA_DIR).
std::optional<DockSettings> open_dock() {
    if (lazy_library_failure(LazyLibrary::Gio)) return std::nullopt;
    GSettingsSchemaSource* source = MIRROVANE_GIO(g_settings_schema_source_get_default)();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = MIRROVANE_GIO(g_settings_schema_source_lookup)(source, dock_schema_id, TRUE);
    if (!schema) return std::nullopt;
    std::optional<DockSettings> settings;
    if (favourites_key_is_usable(schema))
        settings.emplace(MIRROVANE_GIO(g_settings_new_full)(schema, nullptr, nullptr));
    MIRROVANE_GIO(g_settings_schema_unref)(schema);
    return settings;
}

}  // namespace

std::optional<std::string> program_entry_id(const fs::path& entry_path) {
    const fs::path entry = entry_path.lexically_normal();
    for (const fs::path& folder : program_entry_folders()) {
        const fs::path relative = entry.lexically_relative(folder.lexically_normal());
        if (relative.empty() || *relative.begin() == ".." || relative == ".") continue;
        std::string id;
        for (const fs::path& piece : relative) {
            if (!id.empty()) id.push_back('-');
            id += piece.string();
        }
        return id;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> dock_favourites() {
    const auto dock = open_dock();
    if (!dock) return std::nullopt;
    return dock->read();
}

bool add_dock_favourite(std::string_view id) {
    const auto dock = open_dock();
    if (!dock) return false;
    std::vector<std::string> ids = dock->read();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return true;
    ids.emplace_back(id);
    return dock->write(ids);
}

bool remove_dock_favourite(std::string_view id) {
    const auto dock = open_dock();
    if (!dock) return false;
    std::vector<std::string> ids = dock->read();
    const auto kept = std::remove(ids.begin(), ids.end(), id);
    if (kept == ids.end()) return true;
    ids.erase(kept, ids.end());
    return dock->write(ids);
}

bool replace_dock_favourite(std::string_view old_id, std::string_view new_id) {
    const auto dock = open_dock();
    if (!dock) return false;
    std::vector<std::string> ids = dock->read();
    const auto old_place = std::find(ids.begin(), ids.end(), old_id);
    if (old_place == ids.end()) return true;
    if (std::find(ids.begin(), ids.end(), new_id) != ids.end()) ids.erase(old_place);
    else *old_place = std::string(new_id);
    return dock->write(ids);
}

}  // namespace mirrovane::platform
