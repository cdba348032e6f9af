// The page's end-to-end server: serves the embedded page over HTTP on
// 127.0.0.1 exactly as the shell serves it from its URI scheme (same lookup
// and fallback rules, same content types, the policy header on documents) and
// answers the page's commands at POST /ipc with the envelope, through the
// same dispatcher as the program. Each test starts its own server with its
// own home in the environment.
//
//   POST /ipc                  {"cmd": NAME, "args": {...}} -> envelope
//   POST /test/dialog-answers  [PATH or null, ...]: queued answers of the
//                              open and save dialogs, taken in order; an
//                              empty queue answers null, like a cancel
//   GET  /test/dialog-calls    [{"cmd": NAME, "args": {...}}, ...]: every
//                              dialog the page asked for, in order
//   GET  anything else         the page's files
//
// It prints "listening on http://127.0.0.1:PORT" once it accepts
// connections, and ends when its standard input closes, so a test runner
// that dies takes its server with it.
//
// Its one argument, `--probe-root FOLDER`, is required: the catalogue's
// fixed install paths are looked for below that folder, so the programs
// installed on the machine running the tests never reach the page.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/core_error.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/platform/runtime_folder.h"
#include "desktop/assets/page_assets.h"
#include "desktop/commands/dispatch.h"
#include "tests/e2e/loopback_socket.h"
#include "tests/helpers/ipc_request.h"

namespace mirrovane::e2e {

namespace {

constexpr std::size_t header_limit = std::size_t{64} * 1024;
constexpr std::size_t body_limit = std::size_t{16} * 1024 * 1024;
constexpr std::string_view open_dialog_command = "plugin:dialog|open";
constexpr std::string_view save_dialog_command = "plugin:dialog|save";
constexpr std::string_view json_type = "application/json";

struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::optional<std::string> content_security_policy;
};

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> content_length(std::string_view head) {
    std::size_t start = head.find("\r\n");
    while (start != std::string_view::npos && start + 2 < head.size()) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equals_ignoring_case(trimmed(line.substr(0, colon)), "content-length")) {
            const std::string_view digits = trimmed(line.substr(colon + 1));
            if (digits.empty() || digits.size() > 9) return std::nullopt;
            std::size_t value = 0;
            for (char digit : digits) {
                if (digit < '0' || digit > '9') return std::nullopt;
                value = value * 10 + static_cast<std::size_t>(digit - '0');
            }
            return value;
        }
        start = end;
    }
    return 0;
}

// One request per connection: every answer closes it, so the browser never
// waits on a kept-alive connection that this server is not reading.
std::optional<HttpRequest> read_request(Connection& connection) {
    std::string received;
    char buffer[16 * 1024];
    std::size_t head_end = std::string::npos;
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > header_limit) return std::nullopt;
        const std::size_t count = connection.read_some(buffer, sizeof buffer);
        if (count == 0) return std::nullopt;
        received.append(buffer, count);
    }
    const std::string_view head(received.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> length = content_length(head);
    if (!length || *length > body_limit) return std::nullopt;

    HttpRequest request;
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    request.body = received.substr(head_end + 4);
    while (request.body.size() < *length) {
        const std::size_t count = connection.read_some(buffer, sizeof buffer);
        if (count == 0) return std::nullopt;
        request.body.append(buffer, count);
    }
    request.body.resize(*length);
    return request;
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Error";
    }
}

std::string response_bytes(const HttpResponse& response) {
    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
    out += "Content-Type: " + response.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (response.content_security_policy)
        out += "Content-Security-Policy: " + *response.content_security_policy + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += response.body;
    return out;
}

std::string path_of(std::string_view target) { return std::string(target.substr(0, target.find_first_of("?#"))); }

HttpResponse json_response(std::string body, int status = 200) {
    return HttpResponse{status, std::string(json_type), std::move(body), std::nullopt};
}

class PageServer {
public:
    HttpResponse answer(const HttpRequest& request) {
        const std::string path = path_of(request.target);
        if (path == "/ipc") return request.method == "POST" ? ipc(request.body) : refused_method();
        if (path == "/test/dialog-answers")
            return request.method == "POST" ? queue_answers(request.body) : refused_method();
        if (path == "/test/dialog-calls") return request.method == "GET" ? dialog_calls() : refused_method();
        if (request.method != "GET") return refused_method();
        return page_file(request.target);
    }

private:
    static HttpResponse refused_method() { return HttpResponse{405, "text/plain", "method not allowed", std::nullopt}; }

    static std::string refused_request(std::string_view why) {
        return commands::answer_envelope(commands::CommandAnswer{false, "invalid request: " + std::string(why)});
    }

    HttpResponse ipc(std::string_view body) {
        auto request = testing::read_ipc_request(body);
        if (!request) return json_response(refused_request(request.error()));
        static const json::Value no_arguments{json::Object{}};
        const json::Value& arguments = request->arguments ? *request->arguments : no_arguments;
        if (request->name == open_dialog_command || request->name == save_dialog_command)
            return json_response(dialog(request->name, arguments));
        // The backend runs one command at a time, as it does behind the shell.
        std::lock_guard<std::mutex> hold(command_mutex_);
        return json_response(commands::dispatch_to_envelope(request->name, arguments, request->repeated));
    }

    std::string dialog(const std::string& name, const json::Value& arguments) {
        json::Writer call(json::Layout::Compact);
        call.begin_object();
        call.key("args");
        call.value(arguments);
        call.member_string("cmd", name);
        call.end_object();
        std::lock_guard<std::mutex> hold(dialog_mutex_);
        dialog_calls_.push_back(call.take());
        std::string chosen = "null";
        if (!queued_answers_.empty()) {
            chosen = std::move(queued_answers_.front());
            queued_answers_.pop_front();
        }
        return "{\"ok\":true,\"value\":" + chosen + "}";
    }

    HttpResponse queue_answers(std::string_view body) {
        auto answers = json::parse_value(body);
        if (!answers || !answers->is_array())
            return json_response(refused_request("expected an array of paths and nulls"), 400);
        for (const json::Value& answer : answers->as_array())
            if (!answer.is_string() && !answer.is_null())
                return json_response(refused_request("expected an array of paths and nulls"), 400);
        std::lock_guard<std::mutex> hold(dialog_mutex_);
        for (const json::Value& answer : answers->as_array()) queued_answers_.push_back(json::to_compact(answer));
        return json_response("{\"ok\":true,\"value\":null}");
    }

    HttpResponse dialog_calls() {
        std::lock_guard<std::mutex> hold(dialog_mutex_);
        std::string list = "[";
        for (const std::string& call : dialog_calls_) list += (list.size() > 1 ? "," : "") + call;
        return json_response(list + "]");
    }

    // The shell sees "mirrovane://app/PATH"; the same address goes through
    // the same rules here.
    HttpResponse page_file(std::string_view target) const {
        const std::string address = std::string(assets::application_origin) + std::string(target);
        auto served = assets::serve_request(assets_, address);
        if (!served) return HttpResponse{404, "text/plain", served.error(), std::nullopt};
        return HttpResponse{200, std::string(served->content_type), std::move(served->body),
                            std::move(served->content_security_policy)};
    }

    assets::PageAssets assets_{assets::embedded_asset_table()};
    std::mutex command_mutex_;
    std::mutex dialog_mutex_;
    // Compact JSON texts: the answers to give, and the calls seen.
    std::deque<std::string> queued_answers_;
    std::vector<std::string> dialog_calls_;
};

void serve_connection(PageServer& server, Connection connection) {
    std::optional<HttpRequest> request = read_request(connection);
    if (!request) {
        connection.write_all(response_bytes(HttpResponse{400, "text/plain", "bad request", std::nullopt}));
        return;
    }
    connection.write_all(response_bytes(server.answer(*request)));
}

}  // namespace

}  // namespace mirrovane::e2e

int main(int argc, char** argv) {
    using namespace mirrovane::e2e;
    if (argc != 3 || std::string_view(argv[1]) != "--probe-root" || argv[2][0] != '/') {
        std::fprintf(stderr, "usage: e2e page server --probe-root ABSOLUTE-FOLDER\n");
        return 2;
    }
    mirrovane::platform::testing::set_probe_root(argv[2]);
    auto listener = LoopbackListener::open();
    if (!listener) {
        std::fprintf(stderr, "e2e page server: %s\n", listener.error().c_str());
        return 1;
    }
    // Clones launched through this server get their short temporary folders
    // under a short base of its own, never the machine's /tmp/mv-<uid>.
    static std::string short_temp_base = "/tmp/mvt-XXXXXX";
    if (!mkdtemp(short_temp_base.data())) {
        std::perror("e2e page server: mkdtemp");
        return 1;
    }
    mirrovane::platform::testing::set_short_temp_base(short_temp_base);
    static PageServer server;
    std::thread([] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        std::error_code failed;
        std::filesystem::remove_all(short_temp_base, failed);
        std::fflush(stdout);
        std::_Exit(0);
    }).detach();
    std::printf("listening on http://127.0.0.1:%u\n", static_cast<unsigned>(listener->port()));
    std::fflush(stdout);
    while (std::optional<Connection> connection = listener->accept())
        std::thread(serve_connection, std::ref(server), std::move(*connection)).detach();
    std::fprintf(stderr, "e2e page server: accept failed\n");
    return 1;
}
