#pragma once
// The tray icon's menu as data: what each entry says and does. The GTK side
// builds the menu from it and hands each choice back by its id.

#include <span>
#include <string_view>

namespace mirrovane::shell {

enum class TrayAction { None, ShowMainWindow, StopAllClones, Quit };

struct TrayMenuEntry {
    std::string_view id;     // empty for a separator
    std::string_view label;  // empty for a separator
    TrayAction action = TrayAction::None;

    bool is_separator() const { return id.empty(); }
};

// In menu order.
std::span<const TrayMenuEntry> tray_menu_entries();

// What choosing the entry `id` does (exact, case-sensitive); None for any
// other id.
TrayAction tray_action_for(std::string_view id);

}  // namespace mirrovane::shell
