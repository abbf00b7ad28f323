#pragma once
// UTF-8 checks for the text documents of the data directory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view s);
// `s` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);
// The text of a path; parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);
// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);
// Whether the code point at s[i] (a well-formed sequence of length len) is Unicode white space.
bool is_unicode_space(std::string_view s, std::size_t i, std::size_t len);
// `s` without leading and trailing Unicode white space (s must be valid UTF-8).
std::string_view trim_unicode_space(std::string_view s);

}  // namespace kv
