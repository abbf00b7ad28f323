#include "ui/theme/jsonc.h"

namespace kv::ui {
namespace {

// Index just past the string that starts with the quote at `i` (or the end of the text).
std::size_t skip_string(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return t.size();
}

// Index just past the comment that starts at `i`, or `i` when none starts there.
std::size_t skip_comment(std::string_view t, std::size_t i) {
  if (i + 1 >= t.size() || t[i] != '/') return i;
  if (t[i + 1] == '/') {
    const std::size_t end = t.find('\n', i + 2);
    return end == std::string_view::npos ? t.size() : end;
  }
  if (t[i + 1] == '*') {
    const std::size_t end = t.find("*/", i + 2);
    return end == std::string_view::npos ? t.size() : end + 2;
  }
  return i;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first character after white space and comments from `i`, or 0 at the end.
char next_significant(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    if (is_space(t[i])) {
      ++i;
      continue;
    }
    const std::size_t past = skip_comment(t, i);
    if (past == i) return t[i];
    i = past;
  }
  return 0;
}

}  // namespace

std::string strip_jsonc(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      const std::size_t end = skip_string(t, i);
      out.append(t.substr(i, end - i));
      i = end;
      continue;
    }
    const std::size_t past_comment = skip_comment(t, i);
    if (past_comment != i) {
      out.push_back(' ');  // a comment separates tokens like white space
      i = past_comment;
      continue;
    }
    if (c == ',') {
      const char next = next_significant(t, i + 1);
      if (next == '}' || next == ']') {
        ++i;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

kv::expected<nlohmann::json, std::string> parse_jsonc(std::string_view text) {
  const std::string plain = strip_jsonc(text);
  try {
    return nlohmann::json::parse(plain);
  } catch (const nlohmann::json::parse_error& e) {
    return kv::unexpected(std::string(e.what()));
  }
}

}  // namespace kv::ui
