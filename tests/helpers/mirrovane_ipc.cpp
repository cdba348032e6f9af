// A test harness over the commands: reads one request per line from standard
// input, {"cmd": NAME, "args": {...}}, and writes one answer envelope per
// request line, {"ok":true,"value":...} or {"ok":false,"error":"..."}. It
// calls the same dispatcher as the program, with the same data root (HOME
// and the XDG variables decide where), so a test drives the commands exactly
// as the page does. A line that is no request is answered with an error
// envelope too; blank lines are skipped.

#include <iostream>
#include <string>

#include "core/models/core_error.h"
#include "core/text/unicode.h"
#include "desktop/commands/dispatch.h"
#include "tests/helpers/ipc_request.h"

namespace {

using mirrovane::commands::answer_envelope;
using mirrovane::commands::CommandAnswer;

std::string refused(const std::string& why) { return answer_envelope(CommandAnswer{false, "invalid request: " + why}); }

std::string answer_line(const std::string& line) {
    auto request = mirrovane::testing::read_ipc_request(line);
    if (!request) return refused(request.error());
    return mirrovane::commands::dispatch_to_envelope(
        request->name, request->arguments ? *request->arguments : mirrovane::json::Value(), request->repeated);
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (mirrovane::text::is_blank(line)) continue;
        std::cout << answer_line(line) << '\n' << std::flush;
    }
    return 0;
}
