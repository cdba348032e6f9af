/*
 * Receives the page's script messages and answers them with envelopes of JSON text. The
 * constructor opens the message channel and adds the bridge script; a message then goes through
 * `received` to `answer`, which reads its name and arguments, checks where it came from and lets
 * route_message choose the route. The answer is sent at once, after the queue has run the command,
 * or after a file dialog. On the two later routes the reply and its JS context are held by an
 * extra reference, which the completion callback gives back.
 */
#include "desktop/shell/page_bridge.h"

#include <string>

#include "desktop/assets/page_assets.h"
#include "desktop/shell/app_config.h"
#include "desktop/shell/bridge_protocol.h"
#include "desktop/shell/file_dialogs.h"
#include "desktop/shell/main_window.h"

namespace mirrovane::shell {

namespace {

// A string property of a JS object as UTF-8 bytes (which may hold NUL);
// empty when it is missing or no string.
std::string string_property(JSCValue* object, const char* name) {
    // The page may post any kind of value, so a message that is no object must read as having no
    // properties.
    if (!jsc_value_is_object(object)) return {};
    JSCValue* property = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(property)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(property);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // GLib may give a null pointer for empty bytes; the empty literal stands in for it.
        // Passing the size keeps text after an embedded NUL.
        text.assign(data ? data : "", size);
        g_bytes_unref(bytes);
    }
    g_object_unref(property);
    return text;
}

// Nothing is coerced: true gives true, while 1, "true" or a missing property gives false. The
// caller must already know that `object` is an object.
bool flag_property(JSCValue* object, const char* name) {
    JSCValue* property = jsc_value_object_get_property(object, name);
    const bool flag = jsc_value_is_boolean(property) && jsc_value_to_boolean(property);
    g_object_unref(property);
    return flag;
}

// Calls `visit` with each element of a JavaScript array; nothing else has elements.
template <class Visit>
void for_each_element(JSCValue* array, Visit visit) {
    if (!jsc_value_is_array(array)) return;
    JSCValue* length_value = jsc_value_object_get_property(array, "length");
    const auto length = static_cast<guint>(jsc_value_to_int32(length_value));
    g_object_unref(length_value);
    for (guint index = 0; index < length; ++index) {
        JSCValue* item = jsc_value_object_get_property_at_index(array, index);
        // The item is released right after the visit, so a visitor that wants to keep it must take
        // its own reference.
        visit(item);
        g_object_unref(item);
    }
}

// Elements that are no strings are left out: ["png", 5, "jpg"] gives "png" and "jpg". A value that
// is no array gives an empty list.
std::vector<std::string> string_list(JSCValue* array) {
    std::vector<std::string> texts;
    for_each_element(array, [&](JSCValue* item) {
        if (!jsc_value_is_string(item)) return;
        gchar* text = jsc_value_to_string(item);
        texts.emplace_back(text);
        g_free(text);
    });
    return texts;
}

std::vector<DialogFilter> filters_property(JSCValue* object) {
    std::vector<DialogFilter> filters;
    JSCValue* array = jsc_value_object_get_property(object, "filters");
    for_each_element(array, [&](JSCValue* item) {
        if (!jsc_value_is_object(item)) return;
        JSCValue* extensions = jsc_value_object_get_property(item, "extensions");
        // A filter without a name or extensions is still added, with an empty name or an empty
        // list; only elements that are no objects are dropped.
        filters.push_back(DialogFilter{string_property(item, "name"), string_list(extensions)});
        g_object_unref(extensions);
    });
    g_object_unref(array);
    return filters;
}

// Options the page left out or sent as another kind take their defaults.
DialogOptions read_dialog_options(JSCContext* context, const std::string& arguments_json) {
    DialogOptions options;
    JSCValue* arguments = jsc_value_new_from_json(context, arguments_json.c_str());
    if (arguments && jsc_value_is_object(arguments)) {
        options.title = string_property(arguments, "title");
        options.directory = flag_property(arguments, "directory");
        options.default_path = string_property(arguments, "defaultPath");
        options.filters = filters_property(arguments);
    }
    if (arguments) g_object_unref(arguments);
    // Bad JSON or a failed property read may leave an exception on the page's context, which lives
    // on after this call, so it is cleared here.
    jsc_context_clear_exception(context);
    return options;
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
    // Envelopes are JSON text, so they hold no NUL byte.
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace

// The content manager is made here, before there is a window, because the window is built from it.
// `this` goes to the signal as a bare pointer, so the bridge must stay at one address and
// disconnect before it goes.
PageBridge::PageBridge(const HostLink& host, CommandQueue& commands) : host_(host), commands_(commands) {
    content_manager_ = webkit_user_content_manager_new();
    const std::string channel(message_channel);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, channel.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel;
    handler_ = g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(&PageBridge::received), this);

    const std::string own_pages = std::string(assets::application_origin) + "/*";
    // The allow list is what keeps the script out of pages from other origins. WebKit reads it up
    // to the closing null.
    const gchar* allowed[] = {own_pages.c_str(), nullptr};
    const std::string source(bridge_script());
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    webkit_user_script_unref(script);
}

PageBridge::~PageBridge() {
    // Disconnected before the reference is dropped: if something else still holds the manager, a
    // later message would otherwise call into a destroyed bridge.
    g_signal_handler_disconnect(content_manager_, handler_);
    g_object_unref(content_manager_);
}

gboolean PageBridge::received(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
    static_cast<PageBridge*>(self)->answer(message, reply);
    // TRUE tells WebKit that the message is handled, even when the reply itself is still to come.
    return TRUE;
}

void PageBridge::answer(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(message);
    const std::string name = string_property(message, "name");
    const std::string arguments_json = string_property(message, "args");

    // Only the application's own page, in its own window, may call anything.
    const bool local = window_ && window_->shows_application_page();
    const CallSource source{main_window_config.label, main_window_config.label, local};
    RoutedMessage routed = route_message(name, source);

    switch (routed.route) {
        case BridgeRoute::Answered: reply_with(reply, context, routed.envelope); return;
        case BridgeRoute::Dispatcher: {
            // WebKit lends both objects for the length of the signal handler, and the answer comes
            // after it has returned. The completion callback must give back both references.
            webkit_script_message_reply_ref(reply);
            g_object_ref(context);
            // The work runs on the queue's worker, so it captures copies of the two strings and no
            // JS object. The reply is made in the second callback, on the event-loop thread, where
            // WebKit's objects may be used.
            commands_.submit([host = &host_, name, arguments_json] { return host->dispatch(name, arguments_json); },
                             [reply, context, alive = std::weak_ptr<int>(alive_)](const std::string& envelope) {
                                 // With the bridge gone, no reply is sent, but the two references
                                 // below are still released.
                                 if (!alive.expired()) {
                                     reply_with(
                                         reply, context,
                                         envelope.empty() ? error_envelope("the command gave no answer") : envelope);
                                 }
                                 webkit_script_message_reply_unref(reply);
                                 g_object_unref(context);
                             });
            return;
        }
        case BridgeRoute::OpenDialog:
        case BridgeRoute::SaveDialog: break;
    }

    // Just the two dialog routes get this far, so whatever is not SaveDialog is OpenDialog.
    const FileDialogKind kind = routed.route == BridgeRoute::SaveDialog ? FileDialogKind::Save : FileDialogKind::Open;
    const DialogOptions options = read_dialog_options(context, arguments_json);
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    // The callback drops the references taken above, so it has to run exactly once: a second run
    // would release them again, and no run would leak them and leave the page waiting.
    show_file_dialog(window_->window(), kind, options, [reply, context](const std::string& envelope) {
        reply_with(reply, context, envelope);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

}  // namespace mirrovane::shell
