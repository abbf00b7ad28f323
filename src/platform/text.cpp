/*
 * Checks, repairs, lowercases, trims and splits text held as UTF-8 bytes. Validation, lossy
 * decoding, lowercasing and trimming all step through the input with one strict sequence decoder,
 * and differ in what they do with a byte it rejects. The functions returning views point into the
 * caller's text, which must outlive them.
 */
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>
#include <clocale>
#include <cstdint>
#include <cwctype>

namespace kv {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t value = 0;
  char32_t min = 0;
  // C0 and C1 are left out because they could only encode values below 0x80, and F5 upward would
  // exceed 0x10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, such as E0 80 80 with value 0 below the minimum 0x800, and surrogates.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

// Expects a valid code point; the branches mirror the length classes of the decoder.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The C.UTF-8 character classes, for towlower_l; null when the locale is missing.
locale_t utf8_ctype() {
  // Created once on first use and kept for the life of the process, without touching the global
  // locale.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i, &cp);
    if (n == 0) {
      // U+FFFD in UTF-8. It takes three bytes, so the result can be longer than the input.
      out += "\xEF\xBF\xBD";
      ++i;
      // A truncated multi-byte sequence counts as one invalid sequence.
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 &&
             utf8_sequence_length(bytes, i, &cp) == 0) {
        // Bytes E2 82 41 thus give one replacement character and then "A".
        ++i;
      }
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Bytes from 0x80 up are left alone, so UTF-8 text stays intact whatever the locale.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Different lengths are settled first, without building the two copies.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string unicode_lower(std::string_view utf8) {
  const locale_t loc = utf8_ctype();
  std::string out;
  out.reserve(utf8.size());
  char32_t cp = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = utf8_sequence_length(utf8, i, &cp);
    if (n == 0) {
      // An invalid byte is copied unchanged, unlike in decode_utf8_lossy.
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp));
    } else if (loc != static_cast<locale_t>(0)) {
      // Maps one code point to one; the encoded length may still change, so positions in the
      // result need not match the input.
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)));
    } else {
      append_utf8(out, cp);
    }
    i += n;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  // Leading: decode forward.
  std::size_t begin = 0;
  char32_t cp = 0;
  while (begin < s.size()) {
    const std::size_t n = utf8_sequence_length(s, begin, &cp);
    if (n == 0 || !is_unicode_space(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Find the start of the last sequence.
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes, as a sequence has no more than four bytes.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const std::size_t n = utf8_sequence_length(s, start, &cp);
    // The sequence must end exactly at `end`: in a space followed by a stray 0x80 the space
    // decodes to length 1, not 2, so nothing is cut.
    if (n != end - start || !is_unicode_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// "a\r\n\nb\n" gives "a", "" and "b": empty lines inside count, but a final newline adds none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // A last line without a newline keeps a trailing "\r", which is removed just before "\n".
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

bool contains(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in any text.
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace kv
