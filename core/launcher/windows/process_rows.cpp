#include "core/launcher/windows/process_rows.h"

#include <charconv>
#include <limits>

#include "core/text/unicode.h"

namespace mirrovane::launcher::windows {

std::optional<std::string> find_process_row(std::string_view output, std::uint32_t pid) {
    const std::string text = text::to_valid_utf8(output);
    const std::string needle = "\"" + std::to_string(pid) + "\"";
    if (text.find(needle) == std::string::npos) return std::nullopt;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find(needle) != std::string_view::npos) return std::string(line);
        start = end + 1;
    }
    return std::nullopt;
}

std::string row_image_name(std::string_view row) {
    const auto open = row.find('"');
    if (open == std::string_view::npos) return {};
    const auto close = row.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(row.substr(open + 1, close - open - 1));
}

std::uint64_t row_memory_bytes(std::string_view row) {
    const auto separator = row.rfind("\",\"");
    const std::string_view field = separator == std::string_view::npos ? row : row.substr(separator + 3);
    std::string digits;
    for (char c : field)
        if (c >= '0' && c <= '9') digits.push_back(c);
    std::uint64_t kibibytes = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), kibibytes);
    if (digits.empty() || parsed.ec != std::errc()) return 0;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    return kibibytes > largest / 1024 ? largest : kibibytes * 1024;
}

std::string_view path_file_name(std::string_view path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool image_name_matches(std::string_view image_name, std::string_view executable) {
    std::string expected(path_file_name(executable));
    // A leading dot starts a name, not an extension (".tool" has none).
    const auto dot = expected.rfind('.');
    if (dot == std::string::npos || dot == 0) expected += ".exe";
    return text::ascii_lower(image_name) == text::ascii_lower(expected);
}

std::optional<ListedProcess> match_listed_process(std::string_view output, std::uint32_t pid,
                                                  std::string_view executable) {
    const auto row = find_process_row(output, pid);
    if (!row || !image_name_matches(row_image_name(*row), executable)) return std::nullopt;
    return ListedProcess{row_memory_bytes(*row)};
}

}  // namespace mirrovane::launcher::windows
