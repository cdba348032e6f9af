#pragma once
// What the page draws a clone's card and inspector from: the stored record
// with its live state, its sizes, its pin state and its icon as a data URL.
// Built fresh for every answer, never stored or cached.

#include <optional>
#include <string>
#include <vector>

#include "core/json/writer.h"
#include "core/models/clone_instance.h"
#include "core/models/status_records.h"

namespace mirrovane::commands {

struct CloneView {
    CloneInstance clone;
    RuntimeStatus runtime;
    StorageBreakdown storage;
    bool isPinned = false;
    std::optional<std::string> iconDataUrl;
};

// Cannot fail: a lookup that fails leaves its field at its empty value.
CloneView build_clone_view(const CloneInstance& clone);
// The same with the clone's sizes already measured.
CloneView build_clone_view(const CloneInstance& clone, const StorageBreakdown& storage);

// "data:image/png;base64,..." of the file at `png_path` whatever it holds, or
// nothing when it is not a readable regular file (links followed).
std::optional<std::string> icon_data_url(const std::string& png_path);

void clone_view_to_json(const CloneView& view, json::Writer& writer);

// The answers that carry views or a breakdown, as compact JSON text.
std::string respond_clone_views(const std::vector<CloneView>& views);
std::string respond_clone_view(const CloneView& view);
std::string respond_storage_breakdown(const StorageBreakdown& breakdown);

}  // namespace mirrovane::commands
