#pragma once
// The shortest decimal text of a binary floating-point number that reads back
// as the same number, laid out the way the store's files and the reading
// messages show numbers: plain decimals while the number has at most 16 (double)
// or 13 (float) integer digits and no more than 4 (double) or 5 (float) zeros
// after the point, exponent form otherwise ("1e300", "1.5e-7"). A whole number
// keeps ".0" so that it still reads as a fraction.

#include <string>

namespace mirrovane::json {

// Appends the text of a finite `value`; a non-finite one gives "NaN", "inf" or
// "-inf", which no JSON reader takes, so callers refuse such values before.
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

}  // namespace mirrovane::json
