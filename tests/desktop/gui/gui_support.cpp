/*
 * Lets a test written as straight-line code wait for things that happen only while GTK's main loop
 * turns. Every wait here ends up in one polling loop, which runs the loop on the calling thread,
 * so callbacks and conditions never run at the same time. Scripts are started without blocking and
 * leave their answer in a shared record; the blocking form is that start followed by a wait on the
 * record.
 */
#include "tests/desktop/gui/gui_support.h"

namespace mirrovane::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the loop now and then, so the condition is looked at even when
    // no event arrives.
    const guint ticker = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = condition();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        // TRUE lets the iteration sleep until a source is ready; the ticker bounds that sleep to
        // about 20 ms, so the deadline is also noticed in time.
        g_main_context_iteration(nullptr, TRUE);
        met = condition();
    }
    g_source_remove(ticker);
    return met;
}

bool wait_for_page(WebKitWebView* view) {
    if (!wait_until([view] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view); }))
        return false;
    // The view can stop loading before the document is complete. The answer is compared in its
    // JSON form, quotes included.
    return wait_until([view] { return run_script(view, "return document.readyState;") == "\"complete\""; });
}

std::shared_ptr<ScriptCall> start_script(WebKitWebView* view, const std::string& body) {
    auto call = std::make_shared<ScriptCall>();
    // JSON.stringify gives no text for undefined, so a body without a return value answers the
    // plain word undefined.
    const std::string wrapped = "const result = await (async () => {\n" + body +
                                "\n})();\nreturn result === undefined ? 'undefined' : JSON.stringify(result);";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The callback owns this heap-allocated shared_ptr and frees it on leaving, which
            // keeps the record valid even if the waiting test has gone.
            std::unique_ptr<std::shared_ptr<ScriptCall>> holder(static_cast<std::shared_ptr<ScriptCall>*>(data));
            ScriptCall& call = **holder;
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                gchar* json = jsc_value_to_string(value);
                call.json = json ? json : "";
                g_free(json);
                g_object_unref(value);
            } else {
                call.error = error ? error->message : "unknown failure";
                if (error) g_error_free(error);
            }
            call.done = true;
        },
        new std::shared_ptr<ScriptCall>(call));
    return call;
}

std::string run_script(WebKitWebView* view, const std::string& body) {
    const auto call = start_script(view, body);
    if (!wait_until([&call] { return call->done; })) return "error: timed out";
    return call->error.empty() ? call->json : "error: " + call->error;
}

GtkWindow* find_toplevel(GType type) {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item; item = item->next) {
        // Hidden toplevels are skipped; of several visible matches the last in GTK's list is
        // returned.
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_WINDOW(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

}  // namespace mirrovane::testing
