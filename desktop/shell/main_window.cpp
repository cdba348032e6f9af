#include "desktop/shell/main_window.h"

#include <EGL/egl.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <optional>
#include <string>

#include "desktop/assets/page_assets.h"
#include "desktop/shell/bridge_protocol.h"

namespace mirrovane::shell {

namespace {

GdkRGBA to_gdk_colour(const Colour& colour) {
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// One local page served from memory, which keeps nothing in the web's
// storage: WebKit's smallest caches, and no website data on disk (no cache
// and storage folders of WebKit's own in the person's home, and a lighter
// network process).
WebKitWebContext* create_web_context() {
    WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    const std::string scheme(assets::application_scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return web_context;
}

// Without a GPU, WebKit's accelerated compositing runs on a software GL
// renderer, which more than doubles the web process's memory for no gain;
// the page paints as well on the CPU. The page plays no media and draws no
// 3D, so those stay off too.
WebKitSettings* create_settings() {
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE, "enable-webgl", FALSE,
        "enable-webaudio", FALSE, "enable-media", FALSE, "enable-mediasource", FALSE, "enable-media-stream", FALSE,
        "enable-encrypted-media", FALSE, nullptr);
    if (!has_gpu_render_node(gpu_device_folder)) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return settings;
}

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Before the web process has given its first frame the web view paints
// nothing and the window's own background shows: the theme's light grey,
// unless the window takes the page's colour too.
void paint_window_background(GtkWindow* window, const Colour& colour) {
    char css[64];
    std::snprintf(css, sizeof css, "window { background-color: #%02X%02X%02X; }", colour.red, colour.green,
                  colour.blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The page offers no navigation (back, forward, reload would reload the
// application itself): a right-click shows nothing, except in a text field,
// which keeps its edit items.
bool is_edit_item(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return true;
        default: return false;
    }
}

gboolean offer_edit_items_only(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_is_separator(entry)) continue;
        if (!is_edit_item(webkit_context_menu_item_get_stock_action(entry))) webkit_context_menu_remove(menu, entry);
    }
    g_list_free(items);
    // No separator first, last or next to another.
    bool previous_separator = true;
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        if (separator && previous_separator) webkit_context_menu_remove(menu, entry);
        else previous_separator = separator;
    }
    g_list_free(items);
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0 && webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, count - 1))) {
        webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, count - 1));
    }
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The page's own scripts call alert and confirm on no path; a page that
// did would get nothing shown and a refused confirm, as the permissions
// grant no message box.
gboolean refuse_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

}  // namespace

bool has_gpu_render_node(const std::string& device_folder) {
    GDir* folder = g_dir_open(device_folder.c_str(), 0, nullptr);
    if (!folder) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(folder)) {
        if (!g_str_has_prefix(name, "renderD")) continue;
        gchar* path = g_build_filename(device_folder.c_str(), name, nullptr);
        found = g_access(path, R_OK | W_OK) == 0;
        g_free(path);
        if (found) break;
    }
    g_dir_close(folder);
    return found;
}

std::vector<EnvironmentChoice> lasting_environment_choices(bool software_only) {
    if (!software_only) return {};
    return {
        // Nothing here draws with GL, yet GDK probes GLX when it opens the
        // display, which loads the software GL driver for good.
        {"GDK_GL", "disable"},
        // The page's script stops at JavaScriptCore's first compiler: its
        // optimising tiers gain one small page nothing and cost the web
        // process memory with every card. The interpreter alone would save
        // a little more memory, but costs the window much more idle CPU.
        {"JSC_useDFGJIT", "false"},
    };
}

void refuse_egl_vendors_to_this_process() {
    // This process only shows the frames the web process paints on the CPU,
    // yet WebKit opens an EGL display for it, which loads the software GL
    // driver and its large compiler library. libEGL reads its vendor
    // list once, at its first call, and keeps it: offered none then, that
    // display fails quietly. The web process must not inherit the setting
    // (it aborts without an EGL display), so it is put back at once.
    constexpr const char* name = "__EGL_VENDOR_LIBRARY_FILENAMES";
    std::optional<std::string> before;
    if (const char* value = g_getenv(name)) before = value;
    g_setenv(name, "/dev/null", TRUE);
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (before) {
        g_setenv(name, before->c_str(), TRUE);
    } else {
        g_unsetenv(name);
    }
}

GdkPixbuf* decode_window_icon(const AppContext& context) {
    if (context.window_icon_png.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* icon = nullptr;
    if (gdk_pixbuf_loader_write(loader, context.window_icon_png.data(), context.window_icon_png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        icon = gdk_pixbuf_loader_get_pixbuf(loader);
        if (icon) g_object_ref(icon);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return icon;
}

MainWindow::MainWindow(const AppContext& context, WebKitUserContentManager* content_manager,
                       std::function<void()> on_destroyed)
    : context_(context), on_destroyed_(std::move(on_destroyed)) {
    web_context_ = create_web_context();
    const std::string scheme(assets::application_scheme);
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &MainWindow::serve_request, this, nullptr);

    WebKitSettings* settings = create_settings();
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                             content_manager, "settings", settings, nullptr));
    g_object_unref(settings);
    const GdkRGBA background = to_gdk_colour(context.window.background);
    webkit_web_view_set_background_color(web_view_, &background);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&MainWindow::decide_policy), this);
    g_signal_connect(web_view_, "script-dialog", G_CALLBACK(refuse_script_dialog), nullptr);
    g_signal_connect(web_view_, "context-menu", G_CALLBACK(offer_edit_items_only), nullptr);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    const std::string title(context.window.title);
    gtk_window_set_title(window_, title.c_str());
    paint_window_background(window_, context.window.background);
    gtk_window_set_default_size(window_, context.window.width, context.window.height);
    GdkGeometry minimum{};
    minimum.min_width = context.window.min_width;
    minimum.min_height = context.window.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    if (GdkPixbuf* icon = decode_window_icon(context)) {
        gtk_window_set_default_icon(icon);
        gtk_window_set_icon(window_, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::destroyed), this);

    const std::string address = std::string(assets::application_origin) + "/" + std::string(context.window.url);
    webkit_web_view_load_uri(web_view_, address.c_str());
}

MainWindow::~MainWindow() {
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    g_object_unref(web_context_);
}

bool MainWindow::shows_application_page() const {
    if (!web_view_) return false;
    const char* address = webkit_web_view_get_uri(web_view_);
    return address && is_application_address(address);
}

void MainWindow::show_and_focus() {
    if (!window_) return;
    gtk_window_deiconify(window_);
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

void MainWindow::serve_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // Served to the application's own web view only.
    if (webkit_uri_scheme_request_get_web_view(request) != window->web_view_) {
        fail_request(request, "asset not found: not this application's view");
        return;
    }
    const auto served = assets::serve_request(window->context_.assets, webkit_uri_scheme_request_get_uri(request));
    if (!served) {
        fail_request(request, served.error());
        return;
    }

    auto* body = new std::string(served->body);
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string content_type(served->content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    if (served->content_security_policy) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
        soup_message_headers_append(headers, "Content-Type", content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean MainWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (address && is_application_address(address)) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default: return FALSE;
    }
}

void MainWindow::destroyed(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->window_ = nullptr;
    window->web_view_ = nullptr;
    if (window->on_destroyed_) window->on_destroyed_();
}

}  // namespace mirrovane::shell
