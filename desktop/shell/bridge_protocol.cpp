/*
 * Holds the script that gives the page its invoke call, decides where each posted command goes,
 * and builds the JSON text that carries answers back. route_message asks resolve_access first and
 * compares the dialog names only after plugin access is granted, so a refusal comes before any
 * lookup. The envelopes with a text pass it through json_string, because the page's script parses
 * the reply as JSON and rejects the call when that fails.
 */
#include "desktop/shell/bridge_protocol.h"

#include "desktop/assets/page_assets.h"

namespace mirrovane::shell {

namespace {

// Runs at document start in the top frame of the application's own pages
// only. It keeps its own references to the channel and to JSON, so nothing
// the page does later changes how a call travels.
constexpr std::string_view bridge_source = R"js((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.mirrovane;
  if (!channel || window.__MIRROVANE_IPC__) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const invoke = (name, args) =>
    new Promise((resolve, reject) => {
      const text = stringify(args === undefined ? {} : args);
      post({ name: String(name), args: text === undefined ? "null" : text }).then(
        (reply) => {
          let envelope;
          try {
            envelope = parse(reply);
          } catch (error) {
            reject("malformed answer from the shell");
            return;
          }
          if (envelope.ok) resolve(envelope.value);
          else reject(envelope.error);
        },
        (error) => reject(String(error && error.message !== undefined ? error.message : error)),
      );
    });
  Object.defineProperty(window, "__MIRROVANE_IPC__", {
    value: Object.freeze({ invoke }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
)js";

constexpr std::string_view open_dialog_command = "plugin:dialog|open";
constexpr std::string_view save_dialog_command = "plugin:dialog|save";

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view bridge_script() { return bridge_source; }

bool is_application_address(std::string_view address) {
    const std::string_view origin = assets::application_origin;
    // substr clamps its length, so an address shorter than the origin compares unequal instead of
    // being read past its end.
    if (address.substr(0, origin.size()) != origin) return false;
    // "mirrovane://app.example/" or "mirrovane://app@host/" is another origin.
    return address.size() == origin.size() || address[origin.size()] == '/';
}

// Only an Answered result carries an envelope; with the other routes it is empty, and the caller
// has to obtain the answer from the dispatcher or the dialog.
RoutedMessage route_message(std::string_view name, const CallSource& source) {
    switch (resolve_access(name, source)) {
        case Access::Refused: return {BridgeRoute::Answered, error_envelope(not_allowed_text(name))};
        case Access::Dispatcher: return {BridgeRoute::Dispatcher, {}};
        case Access::Plugin: break;
    }
    if (name == open_dialog_command) return {BridgeRoute::OpenDialog, {}};
    if (name == save_dialog_command) return {BridgeRoute::SaveDialog, {}};
    return {BridgeRoute::Answered, error_envelope(command_not_found_text(name))};
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// Gives a quoted JSON literal. Bytes from 0x80 up pass through unchanged, so UTF-8 text stays as
// it is, and invalid UTF-8 is not repaired here.
std::string json_string(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string literal = "\"";
    for (const char character : text) {
        // char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative, pass
        // the test for control characters and index hex_digits out of range.
        const auto byte = static_cast<unsigned char>(character);
        switch (character) {
            case '"': literal += "\\\""; break;
            case '\\': literal += "\\\\"; break;
            case '\n': literal += "\\n"; break;
            case '\r': literal += "\\r"; break;
            case '\t': literal += "\\t"; break;
            case '\b': literal += "\\b"; break;
            case '\f': literal += "\\f"; break;
            default:
                if (byte < 0x20) {
                    // Two digits after the fixed zeros are enough below 0x20: 0x1B splits into 1
                    // and 11, which gives "1b".
                    literal += "\\u00";
                    literal += hex_digits[byte >> 4];
                    literal += hex_digits[byte & 15];
                } else {
                    literal += character;
                }
        }
    }
    return literal + "\"";
}

std::string error_envelope(std::string_view text) { return "{\"ok\":false,\"error\":" + json_string(text) + "}"; }

std::string text_envelope(std::string_view text) { return "{\"ok\":true,\"value\":" + json_string(text) + "}"; }

// The value is a bare null without quotes, so invoke resolves with null and not with the text
// "null".
std::string null_envelope() { return "{\"ok\":true,\"value\":null}"; }

}  // namespace mirrovane::shell
