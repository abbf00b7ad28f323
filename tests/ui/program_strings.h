#pragma once
// The characters of the program's own texts, read from its sources the way a reader of C++
// sees them: inside string and character literals, outside comments.
#include <filesystem>
#include <set>
#include <string_view>

namespace kv::test {

// The code points inside the literals of one C++ text (UTF-8).
std::set<char32_t> literal_chars(std::string_view cpp);
// The same over every .cpp and .h file below a folder.
std::set<char32_t> literal_chars_below(const std::filesystem::path& folder);
// "\uXXXX" escapes in the literals, as code points.
std::set<char32_t> escaped_chars_below(const std::filesystem::path& folder);

}  // namespace kv::test
