/*
 * Answers the web view's requests from a table of brotli streams. serve_request reduces the
 * address to a path, turns the path into candidate keys in normal form, and decodes the first one
 * the table holds; an HTML answer also gets a policy built from that page's hashes. Look-ups are
 * binary searches, so they rely on the table's entries being in the order of string_view's "<".
 * PageAssets keeps only a pointer to its table, which must outlive it.
 */
#include "desktop/assets/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "desktop/assets/content_policy.h"

namespace mirrovane::assets {

namespace {

constexpr std::string_view document_key = "/index.html";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int hex_digit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// An escape that is not "%" and two hex digits stays as it is.
std::string decode_percent_escapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Both digits must lie inside the text, so a "%4" at the very end is copied as it stands.
        // "%2F" gives 2 * 16 + 15 = 47, a "/". The text is decoded once only: "%2541" becomes
        // "%41".
        if (text[index] == '%' && index + 2 < text.size()) {
            const int high = hex_digit(text[index + 1]);
            const int low = hex_digit(text[index + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                index += 2;
                continue;
            }
        }
        decoded += text[index];
    }
    return decoded;
}

}  // namespace

std::string asset_lookup_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The "<=" allows a last, empty part after a trailing separator; start then becomes size + 1
    // and ends the loop. "a\.//b" gives "/a/b", while ".." is kept like any other part.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

const StoredAsset* PageAssets::find(std::string_view key) const {
    const auto entries = table_->entries;
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const StoredAsset& entry, std::string_view wanted) { return entry.key < wanted; });
    // lower_bound gives the first key not less than the wanted one, which may be a different key,
    // hence the comparison.
    if (found == entries.end() || found->key != key) return nullptr;
    return &*found;
}

bool PageAssets::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> PageAssets::get(std::string_view key) const {
    const StoredAsset* entry = find(key);
    if (!entry) return std::nullopt;
    std::string decoded(entry->decoded_size, '\0');
    // Goes in as the room available and comes back as the bytes written. A stream longer than
    // recorded fails for want of room; a shorter one is caught by the size comparison.
    std::size_t decoded_size = decoded.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        entry->stored.size(), entry->stored.data(), &decoded_size, reinterpret_cast<std::uint8_t*>(decoded.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->decoded_size) return std::nullopt;
    return decoded;
}

std::vector<PolicyHashEntry> PageAssets::page_hashes(std::string_view page_key) const {
    std::vector<PolicyHashEntry> hashes;
    for (const PageHashList& page : table_->page_hashes) {
        // assign replaces, so if two lists named the same page the later one would count.
        if (page.page == page_key) hashes.assign(page.hashes.begin(), page.hashes.end());
    }
    hashes.insert(hashes.end(), table_->global_hashes.begin(), table_->global_hashes.end());
    return hashes;
}

std::string request_path(std::string_view address) {
    address = address.substr(0, address.find_first_of("?#"));
    if (address.substr(0, application_origin.size()) == application_origin &&
        (address.size() == application_origin.size() || address[application_origin.size()] == '/')) {
        address.remove_prefix(application_origin.size());
    } else {
        address = {};
    }
    if (!address.empty() && address.back() == '/') address.remove_suffix(1);
    // Decoding comes after the query is cut off, so "%3F" becomes a "?" within the path instead of
    // starting a query.
    std::string path = decode_percent_escapes(address);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path.empty() ? std::string("index.html") : path;
}

std::string_view content_type_for(std::string_view key) {
    if (ends_with(key, ".html")) return "text/html";
    // RFC 9239 registers text/javascript as the one script media type.
    if (ends_with(key, ".js")) return "text/javascript";
    if (ends_with(key, ".css")) return "text/css";
    return "application/octet-stream";
}

Expected<ServedAsset, std::string> serve_request(const PageAssets& assets, std::string_view address) {
    const std::string path = request_path(address);
    // For the path "help" these are "/help", "/help.html", "/help/index.html" and "/index.html".
    const std::string candidates[] = {
        asset_lookup_key(path),
        asset_lookup_key(path + ".html"),
        asset_lookup_key(path + "/index.html"),
        std::string(document_key),
    };
    for (const std::string& key : candidates) {
        if (!assets.contains(key)) continue;
        std::optional<std::string> body = assets.get(key);
        // An entry that is present but does not decode ends the search; later candidates are not
        // tried.
        if (!body) break;
        ServedAsset served{key, std::move(*body), content_type_for(key), std::nullopt};
        if (ends_with(key, ".html")) {
            // Looked up by the key that matched, not by the requested path, so a fallback to the
            // document carries the document's own hashes.
            const std::vector<PolicyHashEntry> hashes = assets.page_hashes(key);
            served.content_security_policy = policy_with_hashes(content_security_policy, hashes);
        }
        return served;
    }
    return unexpected("asset not found: " + path);
}

}  // namespace mirrovane::assets
