#pragma once
// The application as the shell presents it: identity, the one window, the
// tray icon. Fixed when the program is built (the version by the build's
// project version); nothing here is read at run time.

#include <cstdint>
#include <string_view>

namespace mirrovane::shell {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0xFF;
};

struct WindowConfig {
    std::string_view label;
    std::string_view url;  // a page of the application's own origin
    std::string_view title;
    int width = 0;  // logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    // What the web view shows before the page paints: the page's base colour.
    Colour background;
};

inline constexpr WindowConfig main_window_config{
    "main", "index.html", "Mirrovane", 1260, 800, 960, 620, Colour{0x0B, 0x13, 0x2B, 0xFF},
};

inline constexpr std::string_view tray_id = "mirrovane-tray";
inline constexpr std::string_view tray_tooltip = "Mirrovane \xE2\x80\x94 Isolated App Cloner";

}  // namespace mirrovane::shell
