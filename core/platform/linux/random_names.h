#pragma once
// Shared by the Linux backend: the random part of the names it makes for its
// own files (temporaries, claims' temporaries, scratch files), so that a name
// no one else uses can be made exclusively without first looking.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirrovane::platform::linux_backend {

// The characters random_hex_digits uses, for readers that check a name's form.
inline constexpr std::string_view lowercase_hex_digits = "0123456789abcdef";

// `count` lowercase hexadecimal digits from the system's source of randomness.
std::string random_hex_digits(std::size_t count);

}  // namespace mirrovane::platform::linux_backend
