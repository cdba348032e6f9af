#pragma once
// SHA-256 (FIPS 180-4) and Base64 (RFC 4648, standard alphabet, padded): the
// content security policy names the page's script by the Base64 text of its
// digest. Used by the build, which computes the hashes, and by the tests.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mirrovane::assets {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

std::string base64(std::span<const std::uint8_t> bytes);

// The policy source that allows a script with exactly these bytes:
// 'sha256-<Base64 of the digest>'.
std::string script_hash_source(std::string_view script);

}  // namespace mirrovane::assets
