#pragma once
// Small text helpers shared by the readers: UTF-8 checks and lossy decoding, ASCII and
// Unicode case folding, trimming and line splitting.
#include <string>
#include <string_view>
#include <vector>

namespace kv {

bool is_valid_utf8(std::string_view bytes);
// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Changes only the ASCII letters.
std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
// Lower-cases every letter that has a lower-case form (simple Unicode case mapping).
std::string unicode_lower(std::string_view utf8);

// Trims Unicode white space from both ends.
std::string_view trim(std::string_view s);

// Splits at LF, dropping a CR before each LF. The pieces are views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

bool contains(std::string_view haystack, std::string_view needle);
inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}
inline bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

}  // namespace kv
