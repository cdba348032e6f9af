#pragma once
// The only door to the operating system. Everything the core needs of the OS
// is declared here or in the concern headers included below; the Linux backend
// lives in linux/, a Win32 backend can sit beside it behind the same interface.
//
// Tests point the layer at folders of their own: the folders come from HOME and
// the XDG variables, and the probe roots and the executable path have seams.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirrovane::platform {

// The system's message text for an OS error code (without the code itself).
std::string os_error_text(int code);

// The last OS error code of the calling thread.
int last_os_error();

enum class KnownFolder {
    Profile,         // the user's home
    LocalAppData,    // XDG_DATA_HOME or ~/.local/share
    RoamingAppData,  // XDG_CONFIG_HOME or ~/.config
    Desktop,         // XDG_DESKTOP_DIR or ~/Desktop
};

// The folder, or nothing when it cannot be resolved (no home at all).
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

// The system temporary folder (TMPDIR when absolute, else /tmp).
std::filesystem::path temp_folder();

// Fills `out` from the kernel's random source.
void fill_random(std::span<std::uint8_t> out);

// The characters random_hex_digits uses, for readers that check a name's form.
inline constexpr std::string_view lowercase_hex_digits = "0123456789abcdef";

// `count` lowercase hexadecimal digits from fill_random: the random part of
// the names the program makes for its own files, so that a name no one else
// uses can be made exclusively without first looking.
std::string random_hex_digits(std::size_t count);

// The current UTC time as seconds and nanoseconds since the epoch.
struct WallClock {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
WallClock wall_clock_now();

// The word this system goes by wherever an answer or an archive names the
// platform it was made on ("linux").
std::string_view platform_word();

// Environment lookups (nothing when unset).
std::optional<std::string> environment_variable(const char* name);
// A variable naming a folder, taken only when it is an absolute path (the XDG
// rule: a relative or empty value counts as unset).
std::optional<std::filesystem::path> absolute_path_variable(const char* name);

// Where fixed install locations of other programs are probed (browser
// candidates, catalogue rows). Empty means the real root; tests set a folder
// of their own (platform_testing.h), and `probe_path("/opt/x")` then names
// "<folder>/opt/x".
std::filesystem::path probe_root();
std::filesystem::path probe_path(const std::filesystem::path& absolute);

// The running executable's path, or nothing when it cannot be determined.
// Tests may replace the answer (platform_testing.h).
std::optional<std::filesystem::path> executable_path();

}  // namespace mirrovane::platform
