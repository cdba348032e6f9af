#pragma once
// The shell's view of the host table the executable handed over.

#include <string>
#include <string_view>

#include "desktop/shell/shell_interface.h"

namespace mirrovane::shell {

class HostLink {
public:
    explicit HostLink(const MirrovaneShellHost& host) : host_(host) {}

    // The answer envelope of an application command.
    std::string dispatch(std::string_view name, std::string_view arguments_json) const;
    void stop_all_clones() const;
    // Empty when the host has no runtime folder to offer.
    std::string runtime_folder() const;

private:
    MirrovaneShellHost host_;
};

}  // namespace mirrovane::shell
