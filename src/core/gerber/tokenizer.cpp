// Splits Gerber text into data blocks ("...*") and extended commands ("%...%").
#include "core/gerber/parser.h"
#include "core/gerber/text_cut.h"
#include "platform/text.h"

namespace kv {

namespace {

// Appends one token: the raw bytes [begin, end) of the text with CR and LF removed, trimmed.
void push_token(GerberTokens& out, std::string_view text, std::size_t begin, std::size_t end,
                bool has_breaks, std::uint64_t line, bool extended) {
  std::string_view raw = text.substr(begin, end - begin);
  if (has_breaks) {
    // Total stored bytes never exceed the text, so the reserve keeps earlier views valid.
    if (out.storage.capacity() < text.size()) out.storage.reserve(text.size());
    const std::size_t start = out.storage.size();
    for (char c : raw)
      if (c != '\r' && c != '\n') out.storage.push_back(c);
    raw = std::string_view(out.storage).substr(start);
  }
  raw = trim(raw);
  if (!raw.empty()) out.tokens.push_back(GerberToken{raw, line, extended});
}

}  // namespace

GerberTokens tokenize_gerber(std::string_view text) {
  GerberTokens out;
  out.tokens.reserve(text.size() / 12 + 4);
  std::uint64_t line = 1;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    const std::uint64_t start_line = line;
    bool breaks = false;
    if (c == '%') {
      const std::size_t begin = ++i;
      while (i < n && text[i] != '%') {
        if (text[i] == '\n') {
          ++line;
          breaks = true;
        } else if (text[i] == '\r') {
          breaks = true;
        }
        ++i;
      }
      push_token(out, text, begin, i, breaks, start_line, true);
      if (i < n) ++i;  // the closing '%'
      continue;
    }
    const std::size_t begin = i;
    while (i < n && text[i] != '*' && text[i] != '%') {
      if (text[i] == '\n') {
        ++line;
        breaks = true;
      } else if (text[i] == '\r') {
        breaks = true;
      }
      ++i;
    }
    push_token(out, text, begin, i, breaks, start_line, false);
    if (i < n && text[i] == '*') ++i;
  }
  return out;
}

}  // namespace kv
