/*
 * Checks the assets of the application's page and the code that serves them: digests and base64,
 * the way from a request address to a stored key, content types, the security policy, and the
 * asset table itself. Tests on the embedded table find script and style keys by their extension,
 * because the file names depend on the page that was built in. Tests of failures build a small
 * table by hand, with a missing document or a damaged stream. Expected bodies are read through the
 * same PageAssets object, while the stored streams are also decoded directly with brotli.
 */
#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/assets/content_policy.h"
#include "desktop/assets/digest.h"
#include "desktop/assets/page_assets.h"

namespace mirrovane::assets {
namespace {

// Writes the high half of each byte first, so 0xba becomes "ba" and a 32-byte digest becomes 64
// characters.
std::string hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The lengths matter more than the contents, since they decide how the padding falls. The
// million-byte input fills exactly 15625 blocks of 64 bytes, so its padding needs a further block
// of its own.
TEST(Digest, Sha256MatchesTheStandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block's padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& test : cases) EXPECT_EQ(hex(sha256(test.input)), test.digest) << test.input.size() << " bytes";
}

TEST(Digest, Base64PadsEachRemainder) {
    // Lengths 0 to 6 pass through each remainder by three twice. The last row has bytes above
    // 0x7f, which would go wrong if they were widened as signed values; its sextets 63, 63, 59 and
    // 61 give "//79".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [input, expected] : cases) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        EXPECT_EQ(base64(bytes), expected) << input;
    }
    // The base64 is taken over the raw digest bytes, not their hex text: ba 78 16, the start of
    // the digest of "abc" above, becomes "ungW".
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PageLookup, RequestsReachTheirFilesAndEveryOtherPathTheDocument) {
    const PageAssets assets(embedded_asset_table());
    std::string script_key;
    std::string style_key;
    for (const StoredAsset& entry : assets.iterate()) {
        // A later match overwrites an earlier one, so with several scripts the last in the table
        // is used.
        if (entry.key.ends_with(".js")) script_key = std::string(entry.key);
        if (entry.key.ends_with(".css")) style_key = std::string(entry.key);
    }
    // Without a script most rows below would have nothing to ask for, so the test stops here. A
    // style sheet is optional and gets its row only when found.
    ASSERT_FALSE(script_key.empty());
    const std::string origin(application_origin);
    const std::string script_path = script_key.substr(1);  // "assets/....js"
    std::string escaped_script = script_path;              // "assets%2F....js"
    // Ends because "%2F" contains no slash, so each pass leaves one fewer to find.
    for (std::size_t at; (at = escaped_script.find('/')) != std::string::npos;) escaped_script.replace(at, 1, "%2F");
    std::string backslashed = script_path;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    struct Case {
        std::string address;
        std::string served_key;
    };
    std::vector<Case> cases = {
        {origin, "/index.html"},
        {origin + "/", "/index.html"},
        {origin + "/index.html", "/index.html"},
        {origin + "/index", "/index.html"},
        {origin + "/" + script_path, script_key},
        {origin + "/" + script_path + "?v=2", script_key},
        {origin + "/" + script_path + "#top", script_key},
        {origin + "/" + script_path + "/", script_key},
        {origin + "/" + escaped_script, script_key},
        {origin + "/" + backslashed, script_key},
        {origin + "//" + script_path, script_key},
        {origin + "/./" + script_path, script_key},
        {origin + "/settings", "/index.html"},
        {origin + "/assets", "/index.html"},
        {origin + "/assets/", "/index.html"},
        {origin + "/%zz", "/index.html"},
        {origin + "/?" + script_path, "/index.html"},
        {"mirrovane://other/" + script_path, "/index.html"},
        {"mirrovane://application/" + script_path, "/index.html"},
        {"https://example.org/" + script_path, "/index.html"},
        {"", "/index.html"},
    };
    // The key already starts with a slash, so it joins the origin directly.
    if (!style_key.empty()) cases.push_back({origin + style_key + "?v=2", style_key});

    for (const Case& test : cases) {
        const auto served = serve_request(assets, test.address);
        ASSERT_TRUE(served.has_value()) << test.address;
        EXPECT_EQ(served->key, test.served_key) << test.address;
        EXPECT_EQ(served->body, assets.get(test.served_key).value()) << test.address;
    }
}

TEST(PageLookup, KeysAndRequestPathsFollowTheNormalForm) {
    // A leading "./" and empty segments are dropped, but ".." is kept as an ordinary segment and
    // not resolved.
    const std::pair<std::string, std::string> keys[] = {
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"assets\\a.js", "/assets/a.js"},
        {"a//b/", "/a/b"},
        {"", "/"},
        {"./a/../b", "/a/../b"},
    };
    for (const auto& [path, key] : keys) EXPECT_EQ(asset_lookup_key(path), key) << path;

    // Slashes are trimmed before escapes are decoded, so "%2Findex.html" keeps its leading slash.
    // An incomplete escape, as in "50%", stays as written.
    const std::pair<std::string, std::string> paths[] = {
        {"mirrovane://app", "index.html"},    {"mirrovane://app//", "index.html"},
        {"mirrovane://app/a%20b?x#y", "a b"}, {"mirrovane://app/%2Findex.html", "/index.html"},
        {"mirrovane://app/50%", "50%"},       {"mirrovane://elsewhere/a", "index.html"},
    };
    for (const auto& [address, path] : paths) EXPECT_EQ(request_path(address), path) << address;
}

TEST(PageLookup, AMissingDocumentFailsWithThePreparedPath) {
    static const std::uint8_t empty_stream[] = {0x06};  // brotli: an empty last meta-block
    static const StoredAsset entries[] = {{"/app.js", empty_stream, 0}};
    static const AssetTable table{entries, {}, {}};
    const PageAssets assets(table);
    EXPECT_EQ(serve_request(assets, "mirrovane://app/app.js")->body, "");
    // The table has no /index.html, so the fallback fails as well. The error names the path asked
    // for, without its query and trailing slash, and not the document.
    const auto missing = serve_request(assets, "mirrovane://app/settings/?tab=1");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "asset not found: settings");
}

TEST(PageLookup, ADamagedStreamDecodesToNothing) {
    static const std::uint8_t damaged[] = {0x1b, 0xff, 0xff, 0xff};
    // The key is present, so the lookup succeeds and the failure can come only from decoding.
    static const StoredAsset entries[] = {{"/index.html", damaged, 10}};
    static const AssetTable table{entries, {}, {}};
    const PageAssets assets(table);
    EXPECT_FALSE(assets.get("/index.html").has_value());
    EXPECT_FALSE(serve_request(assets, "mirrovane://app/").has_value());
}

TEST(PageServing, ContentTypesFollowTheExtension) {
    // An extension needs its dot: "/assets/js" is not a script. A type outside the known ones,
    // here a PNG, gets the generic binary type.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/a.js", "text/javascript"},
        {"/assets/a.css", "text/css"},
        {"/assets/a.png", "application/octet-stream"},
        {"/assets/js", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(PageServing, OnlyTheDocumentCarriesThePolicyWithTheScriptHashes) {
    const PageAssets assets(embedded_asset_table());
    std::vector<std::string> script_hashes;
    for (const StoredAsset& entry : assets.iterate()) {
        if (!entry.key.ends_with(".js")) continue;
        // The hash covers the decoded script, which is what a browser hashes, and not the stored
        // brotli stream.
        script_hashes.push_back(script_hash_source(assets.get(entry.key).value()));
    }
    ASSERT_FALSE(script_hashes.empty());

    std::string expected_script_src = "script-src 'self'";
    for (const std::string& hash : script_hashes) {
        // 8 characters for the opening quote and "sha256-", 44 for the base64 of 32 bytes, and 1
        // for the closing quote.
        EXPECT_EQ(hash.size(), 53u);
        expected_script_src += " " + hash;
    }
    const auto document = serve_request(assets, std::string(application_origin) + "/");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->content_type, "text/html");
    EXPECT_EQ(document->content_security_policy,
              "default-src 'self'; " + expected_script_src +
                  "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
                  "connect-src 'self' ipc:");

    for (const StoredAsset& entry : assets.iterate()) {
        if (entry.key.ends_with(".html")) continue;
        const auto served = serve_request(assets, std::string(application_origin) + std::string(entry.key));
        ASSERT_TRUE(served.has_value());
        EXPECT_FALSE(served->content_security_policy.has_value()) << entry.key;
    }
}

TEST(PageServing, HashesJoinTheirOwnDirectiveOnly) {
    const PolicyHashEntry hashes[] = {
        {HashKind::Style, "'sha256-s'"}, {HashKind::Script, "'sha256-a'"}, {HashKind::Script, "'sha256-b'"}};
    // The style hash is listed first yet lands in style-src, and the script hashes keep their
    // order. Stray spaces and the empty directive disappear from the result.
    EXPECT_EQ(policy_with_hashes(" default-src 'self' ;script-src 'self';; style-src 'self'", hashes),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'sha256-s'");
    // Directive names are compared whole, so script-src-elem takes no script hash, and a missing
    // script-src or style-src is not added.
    EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src-elem 'self'", hashes),
              "default-src 'self'; script-src-elem 'self'");
}

TEST(PageTable, EntriesAreSortedBrotliStreamsOfTheirRecordedSize) {
    const PageAssets assets(embedded_asset_table());
    const auto entries = assets.iterate();
    ASSERT_FALSE(entries.empty());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0) {
            // Strictly less, so a duplicate key fails as well as a wrong order.
            EXPECT_LT(entries[index - 1].key, entries[index].key);
        }
        // One spare byte lets a stream that is a byte longer than recorded decode and then fail
        // the size comparison.
        std::string decoded(entries[index].decoded_size + 1, '\0');
        // Holds the room available before the call and the number of bytes written after it.
        std::size_t decoded_size = decoded.size();
        ASSERT_EQ(BrotliDecoderDecompress(entries[index].stored.size(), entries[index].stored.data(), &decoded_size,
                                          reinterpret_cast<std::uint8_t*>(decoded.data())),
                  BROTLI_DECODER_RESULT_SUCCESS);
        EXPECT_EQ(decoded_size, entries[index].decoded_size);
    }
    const std::string document = assets.get("/index.html").value();
    EXPECT_NE(document.find("<title>Mirrovane</title>"), std::string::npos);
    EXPECT_NE(document.find("id=\"root\""), std::string::npos);
    EXPECT_TRUE(assets.page_hashes("/elsewhere.html").size() == assets.page_hashes("/index.html").size());

#if MIRROVANE_PAGE_EMBEDDED
    std::vector<std::string> keys;
    for (const StoredAsset& entry : entries) keys.emplace_back(entry.key);
    // The names are compared exactly, so a page built with other file names needs this list
    // changed.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"/assets/index-CC2B2PUI.js", "/assets/index-CZvx_Jm1.css", "/index.html"}));
    EXPECT_LT(entries[0].stored.size(), entries[0].decoded_size / 2);
#endif
}

TEST(PageTable, TheIconIsAPng) {
    const auto icon = application_icon_png();
    // Must stop the test when it fails, because the comparison below reads the first eight bytes.
    ASSERT_GT(icon.size(), 8u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(icon.begin(), icon.begin() + 8, signature));
}

}  // namespace
}  // namespace mirrovane::assets
