/*
 * Holds the tray menu as one constant table, in menu order, and finds an entry's action by its id.
 */
#include "desktop/shell/tray_menu.h"

namespace mirrovane::shell {

namespace {

constexpr TrayMenuEntry entries[] = {
    {"show", "Open Mirrovane", TrayAction::ShowMainWindow},
    {"stop_all", "Stop All Running Clones", TrayAction::StopAllClones},
    {"", "", TrayAction::None},
    {"quit", "Quit Mirrovane", TrayAction::Quit},
};

}  // namespace

std::span<const TrayMenuEntry> tray_menu_entries() { return entries; }

TrayAction tray_action_for(std::string_view id) {
    // The separator's id is empty too, so an empty id must not reach the comparison.
    if (id.empty()) return TrayAction::None;
    for (const TrayMenuEntry& entry : entries) {
        if (entry.id == id) return entry.action;
    }
    return TrayAction::None;
}

}  // namespace mirrovane::shell
