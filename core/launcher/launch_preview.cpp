#include "core/launcher/launch_preview.h"

#include <array>

#include "core/launcher/launch_plan.h"

namespace mirrovane::launcher {

namespace {

// Plain substrings of the upper-cased name: "PASS" also catches PASSPORT_DIR,
// which is shown masked on purpose (a false mask costs nothing, a missed
// secret does).
constexpr std::array<std::string_view, 10> secret_name_parts{"TOKEN", "SECRET", "PASSWORD",   "PASS",   "KEY",
                                                             "AUTH",  "COOKIE", "CREDENTIAL", "BEARER", "PRIVATE"};

constexpr std::string_view mask = "***";

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_plain_word_character(char c) {
    switch (c) {
        case '-':
        case '.':
        case '/':
        case ':':
        case '=':
        case '\\':
        case '_': return true;
        default: return is_ascii_letter(c) || is_ascii_digit(c);
    }
}

std::string single_quoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// A name the shell reads as the left side of an assignment.
bool is_shell_name(std::string_view name) {
    if (name.empty() || is_ascii_digit(name.front())) return false;
    for (const char c : name)
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
    return true;
}

bool looks_secret(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const std::string_view part : secret_name_parts)
        if (upper.find(part) != std::string::npos) return true;
    return false;
}

std::string assignment_word(const EnvVarEntry& entry) {
    const std::string shown = looks_secret(entry.key) ? std::string(mask) : redact_proxy_credentials(entry.value);
    const std::string name = is_shell_name(entry.key) ? entry.key : single_quoted(entry.key);
    return name + "=" + shell_quote(shown);
}

}  // namespace

std::string shell_quote(std::string_view word) {
    if (word.empty()) return "''";
    for (const char c : word)
        if (!is_plain_word_character(c)) return single_quoted(word);
    return std::string(word);
}

std::string redact_proxy_credentials(std::string_view value) {
    const std::size_t scheme_end = value.find("://");
    if (scheme_end == std::string_view::npos) return std::string(value);
    const std::string_view rest = value.substr(scheme_end + 3);
    // The last "@": a password typed with an "@" in it would otherwise show
    // its tail. Hiding a path's text as well only costs some display.
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) return std::string(value);
    return std::string(value.substr(0, scheme_end)) + "://" + std::string(mask) + "@" +
           std::string(rest.substr(at + 1));
}

std::string preview_launch_command(const CloneInstance& clone) {
    const LaunchPlan plan = build_launch_plan(clone);
    std::string line;
    const auto add_word = [&line](const std::string& word) {
        if (!line.empty()) line += ' ';
        line += word;
    };
    for (const EnvVarEntry& entry : plan.environment) add_word(assignment_word(entry));
    add_word(shell_quote(plan.program));
    for (const std::string& argument : plan.arguments) add_word(shell_quote(redact_proxy_credentials(argument)));
    return line;
}

}  // namespace mirrovane::launcher
