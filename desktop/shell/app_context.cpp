/*
 * Gathers the window settings fixed at build time, the page assets made from `table` and the icon
 * bytes into one heap value the caller owns.
 */
#include "desktop/shell/app_context.h"

namespace mirrovane::shell {

std::unique_ptr<AppContext> build_app_context(const assets::AssetTable& table) {
    return std::make_unique<AppContext>(
        AppContext{main_window_config, assets::PageAssets(table), assets::application_icon_png()});
}

}  // namespace mirrovane::shell
