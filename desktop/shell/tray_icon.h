#pragma once
// The tray icon: a status-notifier indicator with the tray menu. The
// indicator library is loaded when the tray is set up, so a desktop without
// it still gets the window, only without a tray icon.
//
// The indicator protocol leaves clicks to the panel: a click opens the menu,
// and there is no primary-click event and no tooltip. The nearest forms are
// used: the tooltip text is the indicator's title, and the secondary
// activation (a middle click) shows the main window.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "desktop/shell/app_context.h"
#include "desktop/shell/tray_menu.h"

namespace mirrovane::shell {

inline constexpr const char* default_indicator_library = "libayatana-appindicator3.so.1";

class TrayIcon {
public:
    // `icon_folder` is where the icon's file is written (the indicator takes
    // a file, not pixels); with no folder, or when the file cannot be
    // written, the indicator has no image. Fails with the reason when the
    // library or the indicator cannot be had.
    static Expected<std::unique_ptr<TrayIcon>, std::string> create(const std::string& library,
                                                                   const std::string& icon_folder,
                                                                   const AppContext& context,
                                                                   std::function<void(TrayAction)> on_action);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The menu as built (for tests that walk its items).
    GtkMenu* menu() const { return menu_; }
    // The file the indicator shows, or empty.
    const std::string& icon_file() const { return icon_file_; }

private:
    TrayIcon() = default;
    static void item_activated(GtkMenuItem* item, gpointer self);

    std::function<void(TrayAction)> on_action_;
    GObject* indicator_ = nullptr;
    GtkMenu* menu_ = nullptr;
    std::string icon_file_;
};

}  // namespace mirrovane::shell
