/*
 * Calls the functions in the host's table and copies its texts into strings the shell owns. Absent
 * functions are allowed for: dispatch answers with an error envelope, and stop_all_clones does
 * nothing.
 */
#include "desktop/shell/host_link.h"

#include "desktop/shell/bridge_protocol.h"

namespace mirrovane::shell {

std::string HostLink::dispatch(std::string_view name, std::string_view arguments_json) const {
    if (!host_.dispatch) return error_envelope(command_not_found_text(name));
    const MirrovaneShellText answer = host_.dispatch(host_.context, MirrovaneShellText{name.data(), name.size()},
                                                     MirrovaneShellText{arguments_json.data(), arguments_json.size()});
    // The copy must come before release_text, after which the host's buffer may be gone. The
    // length is explicit, so the text needs no terminator.
    std::string envelope = answer.data ? std::string(answer.data, answer.size) : std::string();
    if (host_.release_text) host_.release_text(host_.context, answer);
    // A null and a zero-length answer both end here, so the page gets a readable error instead of
    // text it cannot parse.
    if (envelope.empty()) return error_envelope("the command gave no answer");
    return envelope;
}

void HostLink::stop_all_clones() const {
    if (host_.stop_all_clones) host_.stop_all_clones(host_.context);
}

std::string HostLink::runtime_folder() const {
    if (!host_.runtime_folder.data) return {};
    return std::string(host_.runtime_folder.data, host_.runtime_folder.size);
}

}  // namespace mirrovane::shell
