#pragma once
// The page's files, stored brotli-compressed in the program by the build, and
// the rules by which the shell serves the web view's requests for them. No
// file of the page exists on disk while the program runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mirrovane::assets {

// Where the shell serves the page; its documents and commands belong to this
// origin alone.
inline constexpr std::string_view application_scheme = "mirrovane";
inline constexpr std::string_view application_origin = "mirrovane://app";

// One stored file: its key ("/" and its path inside the page's build folder)
// and its brotli stream.
struct StoredAsset {
    std::string_view key;
    std::span<const std::uint8_t> stored;
    std::size_t decoded_size = 0;
};

enum class HashKind { Script, Style };

// One source that the policy of an HTML page gains: 'sha256-...'.
struct PolicyHashEntry {
    HashKind kind = HashKind::Script;
    std::string_view source;
};

struct PageHashList {
    std::string_view page;
    std::span<const PolicyHashEntry> hashes;
};

// What the build generates: entries sorted by key, the hash list of every
// HTML page, and the global list (one entry per script file).
struct AssetTable {
    std::span<const StoredAsset> entries;
    std::span<const PageHashList> page_hashes;
    std::span<const PolicyHashEntry> global_hashes;
};

// The table built into this program, and the application's icon (PNG).
const AssetTable& embedded_asset_table();
std::span<const std::uint8_t> application_icon_png();

// The normal form of a requested path: "/" and its non-empty parts joined by
// "/"; a backslash separates parts like "/" does, and "." parts are dropped.
std::string asset_lookup_key(std::string_view path);

// Read access to a table. Every get decodes anew; nothing is kept.
class PageAssets {
public:
    explicit PageAssets(const AssetTable& table) : table_(&table) {}

    // The decoded bytes of the entry with exactly this key; nothing when
    // there is none or its stream does not decode to its recorded size.
    std::optional<std::string> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Every entry with its stored (compressed) bytes, in table order.
    std::span<const StoredAsset> iterate() const { return table_->entries; }
    // The page's own list (empty when it has none) followed by the global list.
    std::vector<PolicyHashEntry> page_hashes(std::string_view page_key) const;

private:
    const StoredAsset* find(std::string_view key) const;
    const AssetTable* table_;
};

// A request's path as the lookup sees it: the address without query and
// fragment, without the application origin (another origin leaves nothing),
// without one trailing and one leading "/", percent escapes decoded;
// "index.html" when nothing is left.
std::string request_path(std::string_view address);

// "text/html", "text/javascript", "text/css", else "application/octet-stream".
std::string_view content_type_for(std::string_view key);

struct ServedAsset {
    std::string key;
    std::string body;
    std::string_view content_type;
    // Set for HTML documents only: the policy with the page's hashes.
    std::optional<std::string> content_security_policy;
};

// Serves a request for `address`. A path without an entry gets, in turn,
// the path + ".html", the path + "/index.html", then the document itself, so
// the page's own navigation decides what to show. Fails with
// "asset not found: {path}" only when even the document is missing.
Expected<ServedAsset, std::string> serve_request(const PageAssets& assets, std::string_view address);

}  // namespace mirrovane::assets
