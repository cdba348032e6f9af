#pragma once
// A harness request, {"cmd": NAME, "args": {...}}, read as the shell reads a
// command's arguments: beside the value tree, the keys repeated inside the
// arguments, counted from the arguments object itself, so that a harness
// refuses a repeated argument exactly as the program does. A request that
// repeats one of its own keys is refused.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/json/messages.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/result.h"

namespace mirrovane::testing {

struct IpcRequest {
    std::string name;
    std::optional<json::Value> arguments;  // none without "args"
    std::vector<json::RepeatedKey> repeated;
};

// The keys repeated inside the arguments of a request already read as
// well-formed JSON, or the top-level key it repeats: a request is one
// command with one set of arguments, and the tree kept the last of two by a
// rule a caller need not share, so a repeat there refuses the request.
inline Expected<std::vector<json::RepeatedKey>, std::string> repeated_keys(std::string_view request) {
    std::vector<json::RepeatedKey> repeated;
    json::Reader reader(request);
    if (reader.peek_after_whitespace() != '{' || !reader.enter_nested()) return repeated;
    std::set<std::string, std::less<>> seen;
    bool first = true;
    for (;;) {
        auto key = reader.next_key(first);
        if (!key || !*key) break;
        if (!seen.emplace(**key).second) return unexpected(json::duplicate_field_message(**key));
        const bool arguments = **key == "args";
        if (!reader.object_colon()) break;
        const std::size_t begin = reader.offset();
        if (!reader.skip_value()) break;
        // Read on their own, the arguments are the outermost value, as the
        // shell reads them.
        if (arguments)
            ignore_failure(json::parse_value(request.substr(begin, reader.offset() - begin), repeated),
                           "the whole request was read before");
    }
    return repeated;
}

// The request, or why it is none (the text the harnesses put after
// "invalid request: ").
inline Expected<IpcRequest, std::string> read_ipc_request(std::string_view text) {
    auto request = json::parse_value(text);
    if (!request) return unexpected(json_error_description(request.error()));
    TRY_ASSIGN(std::vector<json::RepeatedKey> repeated, repeated_keys(text));
    const json::Value* name = request->find("cmd");
    if (name == nullptr || !name->is_string()) return unexpected(std::string("the request has no string \"cmd\""));
    IpcRequest read;
    read.name = name->as_string();
    if (const json::Value* arguments = request->find("args")) read.arguments = *arguments;
    read.repeated = std::move(repeated);
    return read;
}

}  // namespace mirrovane::testing
