#pragma once
// The main window: a GTK window holding the web view that shows the page from
// the application's own origin. The page's files are served from the embedded
// assets through a URI scheme of the window's own web context, registered as
// secure (the page gets a secure context) and CORS-enabled (its module script
// loads). Navigation to any other origin and every new window are refused.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/shell/app_context.h"

namespace mirrovane::shell {

class MainWindow {
public:
    // `on_destroyed` runs once when the window has been destroyed (closed).
    MainWindow(const AppContext& context, WebKitUserContentManager* content_manager,
               std::function<void()> on_destroyed);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Null once the window has been destroyed.
    GtkWindow* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }
    // True while the web view shows a page of the application's own origin.
    bool shows_application_page() const;

    void show_and_focus();

private:
    static void serve_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self);
    static void destroyed(GtkWidget* widget, gpointer self);

    const AppContext& context_;
    std::function<void()> on_destroyed_;
    WebKitWebContext* web_context_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
};

// A choice GTK or WebKit reads only from the process environment.
struct EnvironmentChoice {
    const char* name;
    const char* value;
};

// What the window's processes keep in their environment while the program
// runs: none with a GPU, the lighter software paths without one.
std::vector<EnvironmentChoice> lasting_environment_choices(bool software_only);

// From now on EGL in this process finds no vendor library, while the web
// processes it starts later still find theirs. Changes the environment for a
// moment: only before any other thread of the program starts.
void refuse_egl_vendors_to_this_process();

// The folder of the display's render devices (DRM render nodes).
inline constexpr const char* gpu_device_folder = "/dev/dri";

// True when `device_folder` holds a render node this process may open: a
// GPU that WebKit's accelerated compositing can use.
bool has_gpu_render_node(const std::string& device_folder);

// The window icon (and the tray's image) decoded from the context's PNG, or
// null when it does not decode.
GdkPixbuf* decode_window_icon(const AppContext& context);

}  // namespace mirrovane::shell
