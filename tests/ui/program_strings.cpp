#include "program_strings.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/widgets/text_helpers.h"

namespace kv::test {
namespace {

// Calls `on_literal(body)` for the body of every literal of the text.
template <class F>
void for_each_literal(std::string_view t, F on_literal) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n) {
    const char c = t[i];
    if (t.substr(i, 2) == "//") {
      // The newline itself is left for the next step; a comment on the last line has none and ends
      // the scan.
      const std::size_t j = t.find('\n', i);
      i = j == std::string_view::npos ? n : j;
    } else if (t.substr(i, 2) == "/*") {
      const std::size_t j = t.find("*/", i + 2);
      i = j == std::string_view::npos ? n : j + 2;
    } else if (c == 'R' && i + 1 < n && t[i + 1] == '"' &&
               (i == 0 ||
                !(std::isalnum(static_cast<unsigned char>(t[i - 1])) || t[i - 1] == '_') ||
                t[i - 1] == '8' || t[i - 1] == 'u' || t[i - 1] == 'U' || t[i - 1] == 'L')) {
      const std::size_t open = t.find('(', i + 2);
      if (open == std::string_view::npos) {
        ++i;
        continue;
      }
      // A raw string ends only at its own delimiter: for R"x(a)b)x" this is )x" and the body is
      // a)b.
      const std::string delim = ")" + std::string(t.substr(i + 2, open - i - 2)) + "\"";
      std::size_t end = t.find(delim, open + 1);
      if (end == std::string_view::npos) end = n;
      on_literal(t.substr(open + 1, end - open - 1));
      i = end + delim.size();
    } else if (c == '\'' && i > 0 &&
               (std::isalnum(static_cast<unsigned char>(t[i - 1])) || t[i - 1] == '_')) {
      ++i;  // a digit separator
    } else if (c == '"' || c == '\'') {
      // A backslash skips two characters, so \" does not close the literal. That step can carry j
      // past the end, hence the min below.
      std::size_t j = i + 1;
      while (j < n && t[j] != c && t[j] != '\n') j += t[j] == '\\' ? 2 : 1;
      on_literal(t.substr(i + 1, std::min(j, n) - i - 1));
      i = j + 1;
    } else {
      ++i;
    }
  }
}

template <class F>
void for_each_source(const std::filesystem::path& folder, F on_text) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    on_text(text);
  }
}

}  // namespace

std::set<char32_t> literal_chars(std::string_view cpp) {
  std::set<char32_t> out;
  for_each_literal(cpp, [&](std::string_view body) {
    for (const char32_t c : ui::collect_chars(body)) out.insert(c);
  });
  return out;
}

std::set<char32_t> literal_chars_below(const std::filesystem::path& folder) {
  std::set<char32_t> out;
  // merge moves over only the code points not yet in the set.
  for_each_source(folder, [&](const std::string& text) { out.merge(literal_chars(text)); });
  return out;
}

std::set<char32_t> escaped_chars_below(const std::filesystem::path& folder) {
  std::set<char32_t> out;
  for_each_source(folder, [&](const std::string& text) {
    for_each_literal(text, [&](std::string_view body) {
      for (std::size_t k = body.find("\\u"); k != std::string_view::npos;
           k = body.find("\\u", k + 2)) {
        if (k > 0 && body[k - 1] == '\\') continue;  // an escaped backslash
        // Backslash, u and four digits take six characters.
        if (k + 6 > body.size()) continue;
        const std::string digits(body.substr(k + 2, 4));
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
        out.insert(static_cast<char32_t>(std::stoul(digits, nullptr, 16)));
      }
    });
  });
  return out;
}

}  // namespace kv::test
