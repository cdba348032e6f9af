/*
 * Gathers what the page shows of a clone and writes it as JSON. The one-argument build_clone_view
 * measures the sizes and passes them to the two-argument one, which fills every field, so both
 * forms give the same view. The respond functions wrap the writers in compact_json, and single
 * views and lists share clone_view_to_json, so a clone has the same shape in both.
 */
#include "desktop/commands/clone_view.h"

#include <filesystem>

#include "core/launcher/clone_process.h"
#include "core/launcher/profile_trees.h"
#include "core/launcher/shortcuts.h"
#include "core/models/clone_instance_json.h"
#include "core/models/status_json.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "desktop/commands/base64.h"
#include "desktop/commands/command_support.h"

namespace mirrovane::commands {

namespace fs = std::filesystem;

std::optional<std::string> icon_data_url(const std::string& png_path) {
    const fs::path path(png_path);
    // The kind is checked before reading, so a folder or other special entry at this path is never
    // opened as an icon.
    const auto entry = platform::read_entry(path, platform::Links::Follow);
    if (!entry || entry->kind != platform::EntryKind::File) return std::nullopt;
    auto bytes = platform::read_whole_file(path);
    if (!bytes) return std::nullopt;
    constexpr std::string_view scheme = "data:image/png;base64,";
    std::string url;
    // The exact final length, so appending does not move the text: a 3-byte file needs 22 + 4 = 26
    // characters.
    url.reserve(scheme.size() + base64_length(bytes->size()));
    url += scheme;
    base64_append(url, *bytes);
    return url;
}

CloneView build_clone_view(const CloneInstance& clone) {
    return build_clone_view(clone, launcher::storage_breakdown(clone));
}

CloneView build_clone_view(const CloneInstance& clone, const StorageBreakdown& storage) {
    CloneView view;
    view.runtime = launcher::read_runtime_status(clone);
    view.storage = storage;
    view.isPinned = launcher::is_pinned_to_taskbar(clone);
    view.iconDataUrl = icon_data_url(clone.iconPngPath);
    view.clone = clone;
    return view;
}

// Each key call must be followed at once by the one value that belongs to it.
void clone_view_to_json(const CloneView& view, json::Writer& writer) {
    writer.begin_object();
    writer.key("clone");
    clone_instance_to_json(view.clone, writer);
    writer.key("runtime");
    runtime_status_to_json(view.runtime, writer);
    writer.key("storage");
    storage_breakdown_to_json(view.storage, writer);
    writer.member_bool("isPinned", view.isPinned);
    writer.key("iconDataUrl");
    // A data URL of ours is ASCII letters, digits and "+/=:;,": nothing to
    // escape, and at a hundred kilobytes an icon the scan would cost.
    if (view.iconDataUrl) writer.string_needing_no_escapes(*view.iconDataUrl);
    else writer.null();
    writer.end_object();
}

std::string respond_clone_views(const std::vector<CloneView>& views) {
    return compact_json([&](json::Writer& writer) {
        // The icons make most of the answer; the rest of a view is far
        // smaller than this allowance, so the text is rarely moved.
        std::size_t expected = 2;
        // Only an estimate, not a limit: two views, one with a 100000-character icon, reserve 2 +
        // 4096 + 100000 + 4096 = 108194.
        for (const CloneView& view : views) expected += 4096 + (view.iconDataUrl ? view.iconDataUrl->size() : 0);
        writer.reserve(expected);
        writer.begin_array();
        for (const CloneView& view : views) clone_view_to_json(view, writer);
        writer.end_array();
    });
}

std::string respond_clone_view(const CloneView& view) {
    return compact_json([&](json::Writer& writer) { clone_view_to_json(view, writer); });
}

std::string respond_storage_breakdown(const StorageBreakdown& breakdown) {
    return compact_json([&](json::Writer& writer) { storage_breakdown_to_json(breakdown, writer); });
}

}  // namespace mirrovane::commands
