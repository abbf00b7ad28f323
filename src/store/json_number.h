#pragma once
// The number form of the data-directory documents.
#include <string>

namespace kv {

// The shortest decimal text that reads back to the same double. Whole values of ordinary
// size keep one fractional digit (1.0, 100.0); magnitudes from 1e16 up and below 1e-5 use
// an exponent without "+" or leading zeros (1e16, 1.5e-7). Non-finite values give "NaN",
// "inf" or "-inf", which no document may hold (the writers refuse them).
std::string format_json_number(double v);
void append_json_number(std::string& out, double v);

}  // namespace kv
