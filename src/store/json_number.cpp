/*
 * Writes a double by taking its shortest round-trip digits and exponent from std::to_chars and
 * laying them out again in one of four forms, chosen by where the decimal point falls among the
 * digits.
 */
#include "store/json_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kv {

void append_json_number(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* p = sci;
  const char* const end = res.ptr;
  char buf[48];
  char* o = buf;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[24];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exp = 0;
  // std::from_chars accepts a minus sign but not a plus, so the "+" of "e+02" is stepped over
  // before the exponent is parsed.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp);
  const int point = exp + 1;  // digits before the decimal point
  // The whole-number form: 100.0 arrives as "1e+02", so n is 1 and point is 3, two zeros are
  // padded on, and ".0" follows.
  if (n <= point && point <= 16) {
    std::memcpy(o, digits, static_cast<std::size_t>(n));
    o += n;
    for (int k = n; k < point; ++k) *o++ = '0';
    *o++ = '.';
    *o++ = '0';
  } else if (0 < point && point <= 16) {
    std::memcpy(o, digits, static_cast<std::size_t>(point));
    o += point;
    *o++ = '.';
    std::memcpy(o, digits + point, static_cast<std::size_t>(n - point));
    o += n - point;
  } else if (-5 < point && point <= 0) {
    *o++ = '0';
    *o++ = '.';
    // For 0.00015 point is -3, so three zeros go between "0." and "15".
    for (int k = point; k < 0; ++k) *o++ = '0';
    std::memcpy(o, digits, static_cast<std::size_t>(n));
    o += n;
  } else {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(n - 1));
      o += n - 1;
    }
    *o++ = 'e';
    o = std::to_chars(o, buf + sizeof buf, point - 1).ptr;
  }
  out.append(buf, static_cast<std::size_t>(o - buf));
}

std::string format_json_number(double v) {
  std::string s;
  append_json_number(s, v);
  return s;
}

}  // namespace kv
