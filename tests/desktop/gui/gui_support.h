#pragma once
// Driving GTK and the web view from a test: waiting on conditions while the
// event loop runs, and running scripts in the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mirrovane::testing {

// Generous: a loaded CI machine may take long to start a web process.
inline constexpr std::chrono::seconds gui_timeout{90};

// Runs the event loop until `condition` holds or the time is up.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = gui_timeout);

// Waits for the page's document to have loaded in `view`.
bool wait_for_page(WebKitWebView* view);

// An async script call started in the page: `done` once its promise settles.
struct ScriptCall {
    bool done = false;
    std::string json;   // the result as JSON text (JSON.stringify's, keys in order)
    std::string error;  // set when the call itself failed
};

// Starts `body` as the body of an async function in the page. The call stays
// alive until its result lands, even when the test has stopped waiting.
std::shared_ptr<ScriptCall> start_script(WebKitWebView* view, const std::string& body);

// Runs `body` to its end and returns its result as JSON text, or the failure
// text prefixed by "error: ".
std::string run_script(WebKitWebView* view, const std::string& body);

// Every toplevel window of the given GType (e.g. a file chooser dialog).
GtkWindow* find_toplevel(GType type);

}  // namespace mirrovane::testing
