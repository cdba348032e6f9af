#include "core/json/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace mirrovane::json {

namespace {

// Where the plain decimal layout ends, per binary format.
struct LayoutLimits {
    int max_integer_digits;  // kk <= this: plain
    int min_exponent;        // kk > this (kk <= 0): "0.00ddd"
};

template <class F>
void append_with_layout(std::string& out, F value, LayoutLimits limits) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::signbit(value)) out.push_back('-');
    if (std::isinf(value)) {
        out += "inf";
        return;
    }
    if (value == 0) {
        out += "0.0";
        return;
    }
    // The shortest round-trip digits come from to_chars in scientific form:
    // "d.ddde+XX". Split them into the digit string and the decimal exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const char* end = result.ptr;
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<std::size_t>(end - buffer)));
    char digits[32] = {};
    int length = 0;
    for (const char* p = buffer; p < e; ++p)
        if (*p != '.') digits[length++] = *p;
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    // value = digits * 10^(kk - length); kk is the count of integer digits.
    const int kk = exponent + 1;
    const int k = kk - length;

    if (k >= 0 && kk <= limits.max_integer_digits) {
        out.append(digits, static_cast<std::size_t>(length));
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= limits.max_integer_digits) {
        out.append(digits, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits + kk, static_cast<std::size_t>(length - kk));
    } else if (kk > limits.min_exponent && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits, static_cast<std::size_t>(length));
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits + 1, static_cast<std::size_t>(length - 1));
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
}

}  // namespace

void append_shortest(std::string& out, double value) { append_with_layout(out, value, LayoutLimits{16, -5}); }

void append_shortest(std::string& out, float value) { append_with_layout(out, value, LayoutLimits{13, -6}); }

}  // namespace mirrovane::json
