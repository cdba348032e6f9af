#pragma once
// The one value that describes the application to the shell: the main
// window, the page's assets with their policy hashes, and the window icon.
// Built once on the configuration thread; the shell owns it afterwards.

#include <cstdint>
#include <memory>
#include <span>

#include "desktop/assets/page_assets.h"
#include "desktop/shell/app_config.h"

namespace mirrovane::shell {

struct AppContext {
    WindowConfig window;
    assets::PageAssets assets;
    // PNG; also the tray's image.
    std::span<const std::uint8_t> window_icon_png;
};

std::unique_ptr<AppContext> build_app_context(const assets::AssetTable& table);

}  // namespace mirrovane::shell
