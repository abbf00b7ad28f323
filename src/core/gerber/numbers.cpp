// Coordinate numbers, decimal values and the coordinate format of Gerber files.
#include <charconv>
#include <cmath>
#include <iterator>

#include "core/gerber/limits.h"
#include "core/gerber/parser.h"

namespace kv {

// Two gates decide: the character check limits the alphabet, then from_chars decides whether the
// characters form a number. Thus "1.5mm" fails at the 'm' and "1-2" passes the first gate but
// fails the second.
std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  // from_chars reads a leading '-' but not a '+', so the plus is taken off by hand.
  if (body.front() == '+') {
    body.remove_prefix(1);
    // "+-1" is not a number; from_chars would read the '-' itself.
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  // Only digits, a point, signs and exponents: no "inf", "nan" or hex forms.
  for (char c : body) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  }
  double v = 0.0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // ptr != last rejects text that is a number only at its start, such as "1e", where reading stops
  // before the 'e'.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// With 2 integer and 4 decimal digits, "-1500" gives 1500 / 10^4 = -0.15. With trailing zeros
// omitted, its four digits are first padded to six, 150000, which gives -15.0.
std::optional<double> parse_gerber_number(std::string_view text, bool trailing_zero_omission,
                                          unsigned int_digits, unsigned dec_digits) {
  bool negative = false;
  std::size_t k = 0;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    k = 1;
  }
  // Read as a signed 64-bit integer (padded zeros are multiplications by ten); a point makes
  // it a plain decimal instead.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX);
  std::uint64_t value = 0;
  if (text.size() - k <= 18) {
    // Eighteen digits always fit: no overflow test needed.
    for (std::size_t i = k; i < text.size(); ++i) {
      // The subtraction is unsigned, so a character below '0' wraps to a huge value and the one
      // test d > 9 catches strays on both sides.
      const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
      if (d > 9) {
        // The whole text goes over, sign included, since parse_decimal reads the sign itself; the
        // digits gathered so far are dropped.
        if (text.find('.') != std::string_view::npos) return parse_decimal(text);
        return std::nullopt;
      }
      value = value * 10 + d;
    }
  } else {
    for (std::size_t i = k; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') {
        if (text.find('.') != std::string_view::npos) return parse_decimal(text);
        return std::nullopt;
      }
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tests value * 10 + d <= kLimit without computing it, as the product could wrap. At
      // 922337203685477580 a further 7 just fits and an 8 does not. A long decimal may get here
      // before its point is reached, hence the search for one.
      if (value > (kLimit - d) / 10) {
        if (text.find('.') != std::string_view::npos) return parse_decimal(text);
        return std::nullopt;
      }
      value = value * 10 + d;
    }
  }
  const std::size_t digits = text.size() - k;
  std::size_t wanted = digits;
  if (trailing_zero_omission) {
    const std::size_t total = std::size_t{int_digits} + dec_digits;
    if (digits < total) wanted = total;
  }
  if (wanted == 0) return std::nullopt;
  for (std::size_t i = digits; i < wanted; ++i) {
    if (value > kLimit / 10) return std::nullopt;
    value *= 10;
  }
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Powers of ten up to 1e22 are exact as doubles, so the divisor brings in no rounding of its
  // own; larger exponents fall back to pow.
  const double divisor = dec_digits < std::size(kPowers)
                             ? kPowers[dec_digits]
                             : std::pow(10.0, static_cast<double>(dec_digits));
  const double v = static_cast<double>(value) / divisor;
  return negative ? -v : v;
}

FormatSpec parse_format_spec(std::string_view text, bool* clamped) {
  FormatSpec f;
  f.specified = true;
  if (clamped) *clamped = false;
  // Nothing is rejected here: a character below '0' counts as 0, and a value above
  // kMaxFormatDigits is cut to it and reported.
  const auto count = [&](char c) {
    const int v = static_cast<int>(static_cast<unsigned char>(c)) - '0';
    unsigned n = v < 0 ? 0u : static_cast<unsigned>(v);
    if (n > kMaxFormatDigits) {
      n = kMaxFormatDigits;
      if (clamped) *clamped = true;
    }
    return n;
  };
  // Skips the two command letters. In "FSLAX26Y26" the scan then meets L, A and X, and the counts
  // come from the two characters after X and after Y.
  const std::size_t start = text.size() >= 2 ? 2 : text.size();
  std::size_t x = std::string_view::npos;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'X') {
      x = i;
      break;
    }
    if (c == 'A') f.notation = Notation::Absolute;
    if (c == 'I') f.notation = Notation::Incremental;
    if (c == 'L') f.zero_omission = ZeroOmission::Leading;
    if (c == 'T') f.zero_omission = ZeroOmission::Trailing;
  }
  // Without an X the digit counts keep the defaults of FormatSpec; the same holds for the Y counts
  // when no complete Y part follows.
  if (x == std::string_view::npos) return f;
  if (x + 2 < text.size()) {
    f.x_int_digits = count(text[x + 1]);
    f.x_dec_digits = count(text[x + 2]);
  }
  const std::size_t y = text.find('Y', x);
  if (y != std::string_view::npos && y + 2 < text.size()) {
    f.y_int_digits = count(text[y + 1]);
    f.y_dec_digits = count(text[y + 2]);
  }
  return f;
}

// Both axes take the same factor, so the rings keep their winding even when it is negative.
PolygonSet scale_rings(const PolygonSet& rings, double factor) {
  PolygonSet out = rings;
  for (Ring& r : out)
    for (Point& p : r) {
      p.x *= factor;
      p.y *= factor;
    }
  return out;
}

}  // namespace kv
