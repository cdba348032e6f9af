/*
 * Computes SHA-256 digests, writes bytes as base64, and combines the two into a quoted hash source
 * for a script. The hasher gathers input in a 64-byte block and folds each full block into eight
 * 32-bit state words; finishing pads the last block and writes the state out big-endian. Each
 * digest uses its own local hasher, so calls share no mutable state.
 */
#include "desktop/assets/digest.h"

#include <cstring>

namespace mirrovane::assets {

namespace {

constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `bits` must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the calls
// here use 2 to 25.
constexpr std::uint32_t rotate_right(std::uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

// Serves one message: add() as often as needed, then finish() once, because finishing folds the
// padding into the state and nothing resets it.
class Sha256 {
public:
    void add(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) {
            block_[block_used_++] = byte;
            // Compressing as soon as the block fills keeps `block_used_` below 64 between calls,
            // so finish() has room for its 0x80 byte.
            if (block_used_ == block_.size()) compress_block();
        }
        length_bytes_ += bytes.size();
    }

    Sha256Digest finish() {
        const std::uint64_t length_bits = length_bytes_ * 8;
        block_[block_used_++] = 0x80;
        // The final block's last 8 bytes hold the length. A 55-byte message plus 0x80 takes
        // exactly 56 bytes and fits; a 56-byte one reaches 57, so this block is zero-filled and
        // compressed, and the length goes into another.
        if (block_used_ > 56) {
            while (block_used_ < block_.size()) block_[block_used_++] = 0;
            compress_block();
        }
        while (block_used_ < 56) block_[block_used_++] = 0;
        // Most significant byte first; these eight bytes bring the block to exactly 64.
        for (int shift = 56; shift >= 0; shift -= 8)
            block_[block_used_++] = static_cast<std::uint8_t>(length_bits >> shift);
        compress_block();

        Sha256Digest digest{};
        for (std::size_t word = 0; word < state_.size(); ++word) {
            for (std::size_t byte = 0; byte < 4; ++byte) {
                digest[word * 4 + byte] = static_cast<std::uint8_t>(state_[word] >> (24 - 8 * byte));
            }
        }
        return digest;
    }

private:
    void compress_block() {
        std::array<std::uint32_t, 64> schedule{};
        // Words are assembled big-endian by shifts, so the result doesn't depend on the machine's
        // byte order.
        for (std::size_t index = 0; index < 16; ++index) {
            schedule[index] = std::uint32_t{block_[index * 4]} << 24 | std::uint32_t{block_[index * 4 + 1]} << 16 |
                              std::uint32_t{block_[index * 4 + 2]} << 8 | std::uint32_t{block_[index * 4 + 3]};
        }
        // Each further word mixes four earlier ones: word 16 uses words 0, 1, 9 and 14. The
        // unsigned sums wrap modulo 2^32, as the algorithm requires.
        for (std::size_t index = 16; index < 64; ++index) {
            const std::uint32_t s0 = rotate_right(schedule[index - 15], 7) ^ rotate_right(schedule[index - 15], 18) ^
                                     (schedule[index - 15] >> 3);
            const std::uint32_t s1 = rotate_right(schedule[index - 2], 17) ^ rotate_right(schedule[index - 2], 19) ^
                                     (schedule[index - 2] >> 10);
            schedule[index] = schedule[index - 16] + s0 + schedule[index - 7] + s1;
        }

        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (std::size_t index = 0; index < 64; ++index) {
            const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t first = h + sum1 + choice + round_constants[index] + schedule[index];
            const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t second = sum0 + majority;
            // The order matters: moving from h down to a lets each variable take its neighbour's
            // old value before that is overwritten.
            h = g;
            g = f;
            f = e;
            e = d + first;
            d = c;
            c = b;
            b = a;
            a = first + second;
        }
        // Adding to the old state, not replacing it, chains this block to those before it.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
        block_used_ = 0;
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t length_bytes_ = 0;
};

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.add(bytes);
    return hasher.finish();
}

Sha256Digest sha256(std::string_view bytes) {
    return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for each started group of three bytes: a 32-byte digest gives 44.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group =
            std::uint32_t{bytes[index]} << 16 | std::uint32_t{bytes[index + 1]} << 8 | bytes[index + 2];
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        // Missing bytes count as zero bits and "=" fills the text to four characters. The single
        // byte 0x4D gives indexes 19 and 16, hence "TQ==".
        std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[index + 1]} << 8;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

// The single quotes are part of the source expression. The hash covers the exact bytes passed, so
// even a whitespace change gives a different source.
std::string script_hash_source(std::string_view script) {
    const Sha256Digest digest = sha256(script);
    return "'sha256-" + base64(digest) + "'";
}

}  // namespace mirrovane::assets
