/*
 * Validates, repairs and trims UTF-8 text sequence by sequence. utf8_sequence_length makes the
 * judgement, and the loops advance by the length it returns, with 0 meaning an ill-formed start.
 * decode checks nothing itself, so it needs a position and length already accepted by
 * utf8_sequence_length.
 */
#include "store/utf8.h"

#include <cstdint>

namespace kv {
namespace {

std::uint32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  // The cast matters where char is signed: a byte such as 0xE3 would otherwise widen to a negative
  // number. As an example, E3 80 80 decodes to 3 << 12, which is U+3000.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    case 3:
      return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    default:
      return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
  }
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  if (i >= n) return 0;
  const auto c = static_cast<std::uint8_t>(s[i]);
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII. They and stray
  // continuation bytes reach the last branch.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // at most U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text counts as
  // ill-formed.
  if (i + len > n) return 0;
  const auto c1 = static_cast<std::uint8_t>(s[i + 1]);
  if (c1 < lo || c1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    const auto ck = static_cast<std::uint8_t>(s[i + k]);
    if (ck < 0x80 || ck > 0xBF) return 0;
  }
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Fast path over ASCII.
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  // Each replaced byte grows to three, so the 8 spare bytes cover four replacements before the
  // string has to grow.
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Skips a single byte, so the scan resumes right behind it: E2 82 41 becomes two U+FFFD
      // followed by "A".
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Relies on native() being char text, as it is on POSIX systems.
std::string path_text(const std::filesystem::path& p) { return to_valid_utf8(p.native()); }

bool is_unicode_space(std::string_view s, std::size_t i, std::size_t len) {
  const std::uint32_t c = decode(s, i, len);
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space sequence
  bool seen = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence_length(s, i);
    const bool space = len != 0 && is_unicode_space(s, i, len);
    if (len == 0) len = 1;  // not expected; counts as a non-space byte
    if (!space) {
      if (!seen) begin = i;
      seen = true;
      // Moves past every non-space sequence, so inner spaces survive: " a b " ends with begin 1
      // and end 4, giving "a b". The result is a view into `s` and lives no longer than its text.
      end = i + len;
    }
    i += len;
  }
  return seen ? s.substr(begin, end - begin) : std::string_view{};
}

}  // namespace kv
