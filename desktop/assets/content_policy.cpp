/*
 * Splits a content security policy at its semicolons into trimmed directives, appends the matching
 * hash sources to the script and style ones, and joins the pieces again, so empty directives and
 * uneven spacing around semicolons disappear.
 */
#include "desktop/assets/content_policy.h"

#include <vector>

namespace mirrovane::assets {

namespace {

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string_view directive_name(std::string_view directive) {
    return directive.substr(0, directive.find_first_of(" \t"));
}

}  // namespace

std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHashEntry> hashes) {
    std::vector<std::string> directives;
    // The last piece sets `start` to size + 1, which ends the loop. For "a;" `start` first equals
    // the size, giving an empty piece that is dropped.
    for (std::size_t start = 0; start <= policy.size();) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        const std::string_view directive = trim_blanks(policy.substr(start, end - start));
        if (!directive.empty()) directives.emplace_back(directive);
        start = end + 1;
    }

    for (std::string& directive : directives) {
        const std::string_view name = directive_name(directive);
        const bool scripts = name == "script-src";
        const bool styles = name == "style-src";
        if (!scripts && !styles) continue;
        for (const PolicyHashEntry& entry : hashes) {
            // A directive that gets here without being script-src is style-src, so this one
            // comparison keeps script entries out of it and other entries out of script-src.
            if ((entry.kind == HashKind::Script) != scripts) continue;
            directive += ' ';
            directive += entry.source;
        }
    }

    std::string text;
    for (const std::string& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive;
    }
    return text;
}

}  // namespace mirrovane::assets
