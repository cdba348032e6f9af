/*
 * Puts an icon with a menu into the desktop's tray, using an indicator library opened at run time.
 * Creation follows a fixed order: load the library's functions, build the GTK menu from the shared
 * entry table, write the icon file, then make the indicator and give it title, menu and status. A
 * chosen item comes back through a static signal handler, which reads the id kept on the item and
 * passes the matching action to the callback. Failure to load or to make the indicator returns a
 * reason instead of an object.
 */
#include "desktop/shell/tray_icon.h"

#include <gmodule.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace mirrovane::shell {

namespace {

// Names both the file on disk, with ".png" added, and the icon the indicator looks up in that
// folder, so the two uses must stay equal.
constexpr const char* icon_name = "mirrovane-tray";
constexpr const char* menu_id_key = "mirrovane-tray-id";

// The entry points taken from the indicator library, typed by its header.
struct IndicatorFunctions {
    // decltype does not evaluate its operand, so the signature comes from the header without a
    // link-time reference to the library.
    decltype(&app_indicator_new_with_path) create = nullptr;
    decltype(&app_indicator_set_status) set_status = nullptr;
    decltype(&app_indicator_set_menu) set_menu = nullptr;
    decltype(&app_indicator_set_title) set_title = nullptr;
    decltype(&app_indicator_set_secondary_activate_target) set_secondary_activate_target = nullptr;
};

template <class Function>
bool take_symbol(GModule* module, const char* name, Function& function) {
    gpointer address = nullptr;
    if (!g_module_symbol(module, name, &address) || !address) return false;
    function = reinterpret_cast<Function>(address);
    return true;
}

Expected<IndicatorFunctions, std::string> load_indicator_library(const std::string& library) {
    // Without the lazy flag symbols are bound at opening, so a library with unresolved ones fails
    // here and not at a later call.
    GModule* module = g_module_open(library.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL));
    if (!module) return unexpected(std::string(g_module_error()));
    IndicatorFunctions functions;
    const bool complete =
        take_symbol(module, "app_indicator_new_with_path", functions.create) &&
        take_symbol(module, "app_indicator_set_status", functions.set_status) &&
        take_symbol(module, "app_indicator_set_menu", functions.set_menu) &&
        take_symbol(module, "app_indicator_set_title", functions.set_title) &&
        take_symbol(module, "app_indicator_set_secondary_activate_target", functions.set_secondary_activate_target);
    if (!complete) {
        // Copied before the close, because closing the module can replace the error text.
        std::string reason = g_module_error();
        g_module_close(module);
        return unexpected(reason);
    }
    // It registers GObject types, which cannot be unregistered.
    g_module_make_resident(module);
    return functions;
}

// Written whole through a temporary file, so a panel never reads half an icon.
std::string write_icon_file(const std::string& folder, const AppContext& context) {
    if (folder.empty() || context.window_icon_png.empty()) return {};
    gchar* path = g_build_filename(folder.c_str(), (std::string(icon_name) + ".png").c_str(), nullptr);
    std::string written = path;
    if (!g_file_set_contents(path, reinterpret_cast<const gchar*>(context.window_icon_png.data()),
                             static_cast<gssize>(context.window_icon_png.size()), nullptr)) {
        written.clear();
    }
    g_free(path);
    return written;
}

}  // namespace

Expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(const std::string& library,
                                                                  const std::string& icon_folder,
                                                                  const AppContext& context,
                                                                  std::function<void(TrayAction)> on_action) {
    auto functions = load_indicator_library(library);
    if (!functions) return unexpected(functions.error());

    std::unique_ptr<TrayIcon> tray(new TrayIcon());
    tray->on_action_ = std::move(on_action);
    tray->menu_ = GTK_MENU(gtk_menu_new());
    // A new menu has only a floating reference; sinking it gives this object one of its own, which
    // the destructor releases.
    g_object_ref_sink(tray->menu_);
    GtkWidget* show_item = nullptr;
    for (const TrayMenuEntry& entry : tray_menu_entries()) {
        if (entry.is_separator()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), gtk_separator_menu_item_new());
            continue;
        }
        const std::string label(entry.label);
        GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
        // The id is a string_view without a promised terminator, so the item gets its own
        // terminated copy, freed along with it.
        g_object_set_data_full(G_OBJECT(item), menu_id_key, g_strndup(entry.id.data(), entry.id.size()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&TrayIcon::item_activated), tray.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
        if (entry.action == TrayAction::ShowMainWindow) show_item = item;
    }
    gtk_widget_show_all(GTK_WIDGET(tray->menu_));

    tray->icon_file_ = write_icon_file(icon_folder, context);
    const std::string id(tray_id);
    const std::string folder = tray->icon_file_.empty() ? std::string() : icon_folder;
    AppIndicator* indicator =
        functions->create(id.c_str(), tray->icon_file_.empty() ? "" : icon_name,
                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.empty() ? nullptr : folder.c_str());
    // Returning here destroys the half-built tray; its indicator_ is still null, so the destructor
    // releases just the menu.
    if (!indicator) return unexpected(std::string("the indicator could not be created"));
    tray->indicator_ = G_OBJECT(indicator);

    const std::string title(tray_tooltip);
    functions->set_title(indicator, title.c_str());
    functions->set_menu(indicator, tray->menu_);
    if (show_item) functions->set_secondary_activate_target(indicator, show_item);
    // An indicator starts out passive, that is hidden, so it is shown last, once title and menu
    // are set.
    functions->set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

TrayIcon::~TrayIcon() {
    if (indicator_) g_object_unref(indicator_);
    if (menu_) {
        // Destroying the menu takes its items with it, and with them the signal handlers that hold
        // a raw pointer to this object.
        gtk_widget_destroy(GTK_WIDGET(menu_));
        g_object_unref(menu_);
    }
}

void TrayIcon::item_activated(GtkMenuItem* item, gpointer self) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), menu_id_key));
    auto* tray = static_cast<TrayIcon*>(self);
    // An item without an id is looked up as "", which yields None; the callback is still called
    // with it.
    if (tray->on_action_) tray->on_action_(tray_action_for(id ? id : ""));
}

}  // namespace mirrovane::shell
