#pragma once
// The content security policy under which the page runs, and its extension by
// the hashes of the page's scripts and styles when a document is served.

#include <span>
#include <string>
#include <string_view>

#include "desktop/assets/page_assets.h"

namespace mirrovane::assets {

// Six directives. The page's commands travel through the web view's script
// message channel, not a network address, so connect-src names no endpoint.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc:";

// `policy` with each script-kind entry appended to its script-src directive
// and each style-kind entry to its style-src directive (a directive that is
// absent gains nothing); directives are written back in their own order,
// joined by "; ".
std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHashEntry> hashes);

}  // namespace mirrovane::assets
