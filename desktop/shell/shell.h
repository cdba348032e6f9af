#pragma once
// The desktop application once GTK is up: the tray (set up first; a failure
// only warns), the main window with its web view and the page's bridge, and
// the end of the program: closing the main window or the tray's quit item
// ends it with exit code 0, once the commands already asked for have run.
// Clones the program started keep running.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "desktop/shell/app_context.h"
#include "desktop/shell/command_queue.h"
#include "desktop/shell/host_link.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/page_bridge.h"
#include "desktop/shell/tray_icon.h"

namespace mirrovane::shell {

struct ShellOptions {
    std::string indicator_library = default_indicator_library;
};

class Shell {
public:
    // GTK must be initialised. The main window is shown and starts loading
    // the page; the tray's warning, if any, has been written.
    Shell(const MirrovaneShellHost& host, std::unique_ptr<AppContext> context, const ShellOptions& options = {});
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop until the application ends; returns its exit code.
    int run();
    void request_exit(int exit_code);
    bool exit_requested() const { return exit_requested_; }
    int exit_code() const { return exit_code_; }

    // Unminimize, show and focus the main window; nothing when it is gone.
    void show_main_window();
    void handle_tray_action(TrayAction action);

    // Null once the window has been closed.
    GtkWindow* main_window() const { return window_->window(); }
    WebKitWebView* web_view() const { return window_->web_view(); }
    const TrayIcon* tray() const { return tray_.get(); }

private:
    void set_up_tray(const ShellOptions& options);

    HostLink host_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<CommandQueue> commands_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<MainWindow> window_;
    bool exit_requested_ = false;
    int exit_code_ = 0;
};

}  // namespace mirrovane::shell
