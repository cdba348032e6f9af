// Where the system keeps its files, and the safe forms of typed names and addresses.

#include "core/models/names.h"

#include "core/platform/platform.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

// The three limits count different things: Unicode scalars for a display name, ASCII characters
// for a slug, and bytes for a file name.
constexpr std::size_t display_name_length = 72;
constexpr std::size_t slug_length = 36;
constexpr std::size_t file_name_bytes = 255;

// Characters that cannot stand in a file name on one platform or another. NUL
// is among them so that a display name can never cut a path short at a
// system call.
bool is_forbidden_in_names(char c) {
    switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
        case '\0': return true;
        default: return false;
    }
}

// Maps six Turkish letters, in both cases, and the ASCII capitals to lower-case ASCII. Other
// characters come back unchanged, and slugify_name then treats those outside a-z and 0-9 as
// separators.
char32_t fold_for_slug(char32_t c) {
    switch (c) {
        case U'\u011E':
        case U'\u011F': return U'g';
        case U'\u0130':
        case U'\u0131': return U'i';
        case U'\u015E':
        case U'\u015F': return U's';
        case U'\u00C7':
        case U'\u00E7': return U'c';
        case U'\u00D6':
        case U'\u00F6': return U'o';
        case U'\u00DC':
        case U'\u00FC': return U'u';
        default: break;
    }
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    return c;
}

bool is_slug_character(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'); }

// The fallback is relative, so it depends on the working directory of the process.
fs::path folder_or_current(std::optional<fs::path> folder) { return folder ? *folder : fs::path("."); }

}  // namespace

fs::path data_root() {
    auto base = platform::known_folder(platform::KnownFolder::LocalAppData);
    if (!base) base = platform::known_folder(platform::KnownFolder::Profile);
    return folder_or_current(base) / "Mirrovane";
}

fs::path default_profiles_root() {
    return folder_or_current(platform::known_folder(platform::KnownFolder::Profile)) / "MirrovaneData";
}

// The suffix is a hyphen and eight digits, 9 bytes, which leaves 246 for the name. The digits come
// after the cut, so however long the name is they survive and keep clones with the same name but
// different leading digits apart.
fs::path profile_dir_for_clone(const Uuid& id, std::string_view display_name, const fs::path& profiles_root) {
    return profiles_root / fs::path(file_name_from_display_name(display_name, "-" + uuid_to_string(id).substr(0, 8)));
}

Result<std::string> normalize_web_url(std::string_view input) {
    const auto invalid = [&] { return unexpected(CoreError::invalid_web_url(std::string(input))); };
    const std::string_view trimmed = text::trim(input);
    if (trimmed.empty()) return invalid();

    const std::string candidate =
        trimmed.find("://") != std::string_view::npos ? std::string(trimmed) : "https://" + std::string(trimmed);
    if (!candidate.starts_with("https://") && !candidate.starts_with("http://")) return invalid();

    // User information and a port stay part of the host here.
    const std::size_t host_start = candidate.find("://") + 3;
    // Without a slash after the host the search gives npos, and the host runs to the end of the
    // text.
    const std::size_t host_end = candidate.find('/', host_start);
    const std::string_view host = std::string_view(candidate).substr(
        host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
    // A host needs a dot unless it is localhost, with or without a port: "localhost:3000" passes
    // and "intranet" does not.
    const bool host_accepted = !host.empty() && (host.find('.') != std::string_view::npos || host == "localhost" ||
                                                 host.starts_with("localhost:"));
    if (!host_accepted) return invalid();
    return candidate;
}

// The text is made valid UTF-8 first. Replacing single bytes then cannot damage a longer
// character, because all bytes of a multi-byte sequence are 0x80 or above and the forbidden ones
// are ASCII.
std::string sanitize_display_name(std::string_view input) {
    std::string replaced = text::to_valid_utf8(text::trim(input));
    for (char& c : replaced)
        if (is_forbidden_in_names(c)) c = '-';

    std::string joined;
    // Joining the words with one space also removes white space at either end, and input of
    // nothing but white space leaves the text empty for the fallback below.
    for (std::string_view word : text::split_white_space(replaced)) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    if (joined.empty()) return "Cloned App";
    return text::take_scalars(joined, display_name_length);
}

// The limit of 72 scalars is not enough by itself: at four bytes each they take 288 bytes, more
// than a file name may hold.
std::string file_name_from_display_name(std::string_view display_name, std::string_view suffix) {
    std::string name = sanitize_display_name(display_name);
    // The sizes are unsigned, so a suffix longer than the limit must give 0 here and not wrap to a
    // huge number.
    const std::size_t room = file_name_bytes > suffix.size() ? file_name_bytes - suffix.size() : 0;
    if (name.size() > room) {
        // The clean name is valid UTF-8: step back over continuation bytes
        // to the start of the scalar that would not fit.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        // The byte at cut is the first one dropped. With room 246 and a two-byte character at 245
        // and 246, the loop steps back to 245 and the whole character goes.
        name.resize(cut);
    }
    return name + std::string(suffix);
}

// A run of other characters gives one hyphen, and none at the start because the slug must already
// hold something. "Çok  İyi!" becomes "cok-iyi": the second space adds nothing, and the hyphen
// made by "!" is removed at the end.
std::string slugify_name(std::string_view input) {
    std::string slug;
    bool last_was_hyphen = false;
    for (char32_t c : text::decode_utf8(input)) {
        const char32_t folded = fold_for_slug(c);
        if (is_slug_character(folded)) {
            slug.push_back(static_cast<char>(folded));
            last_was_hyphen = false;
        } else if (!slug.empty() && !last_was_hyphen) {
            slug.push_back('-');
            last_was_hyphen = true;
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    if (slug.empty()) return "clone";
    // The slug is pure ASCII by now, so cutting by bytes cannot split a character.
    return slug.substr(0, slug_length);
}

std::string path_to_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

}  // namespace mirrovane
