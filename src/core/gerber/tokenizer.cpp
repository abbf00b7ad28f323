// Splits Gerber text into data blocks ("...*") and extended commands ("%...%").
#include "core/gerber/parser.h"
#include "platform/text.h"

namespace kv {

namespace {

// Byte classes: 1 = ends a data block ('*', '%'), 2 = line break, 4 = ends an extended token.
struct ByteClasses {
  unsigned char c[256] = {};
  constexpr ByteClasses() {
    c[static_cast<unsigned char>('*')] = 1;
    c[static_cast<unsigned char>('%')] = 1 | 4;
    c[static_cast<unsigned char>('\n')] = 2;
    c[static_cast<unsigned char>('\r')] = 2;
  }
};
constexpr ByteClasses kClasses;

// Trims Unicode white space; the common case (ASCII, nothing to trim) costs two tests.
std::string_view trim_token(std::string_view s) {
  if (s.empty()) return s;
  const auto first = static_cast<unsigned char>(s.front());
  const auto last = static_cast<unsigned char>(s.back());
  const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x80; };
  if (plain(first) && plain(last)) return s;
  return trim(s);
}

// "G04…", "G4 …" or "G4" alone: the data blocks that are comments.
bool is_comment_start(std::string_view s) {
  if (s.size() < 2 || s[0] != 'G') return false;
  if (s[1] == '4') return s.size() == 2 || s[2] == ' ' || s[2] == '*';
  return s.size() >= 3 && s[1] == '0' && s[2] == '4';
}

}  // namespace

bool GerberTokenizer::next(GerberToken& token) {
  const std::string_view text = text_;
  const std::size_t n = text.size();
  std::size_t i = pos_;
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      ++line_;
      ++i;
      continue;
    }
    const std::uint64_t start_line = line_;
    const bool extended = c == '%';
    if (extended) ++i;
    const std::size_t begin = i;
    bool breaks = false;
    std::string_view raw;
    if (!extended && is_comment_start(text.substr(i))) {
      // A comment runs to its '*': tools write '%' in comments ("G04 100% scale*", the
      // attribute form "G04 #@! %TF.FileFunction,Copper,L1,Top*%"). Only a '%' on a later
      // line ends a comment that lost its '*', as it ends any data block.
      std::size_t percents = 0;
      while (i < n) {
        const char b = text[i];
        const unsigned char k = kClasses.c[static_cast<unsigned char>(b)];
        if (k == 0) {
          ++i;
          continue;
        }
        if (b == '*') break;
        if (k == 2) {
          breaks = true;
          if (b == '\n') ++line_;
        } else if (b == '%') {
          if (breaks) break;
          ++percents;
        }
        ++i;
      }
      raw = text.substr(begin, i - begin);
      if (i < n && text[i] == '*') {
        ++i;
        // The '%' that closes an attribute opened inside the comment belongs to it.
        if (percents % 2 == 1 && i < n && text[i] == '%') ++i;
      }
    } else {
      // A data block ends at '*' (consumed) or '%' (left for the next token); an extended
      // command at the next '%' (consumed).
      const unsigned char stop = extended ? 4 : 1;
      while (i < n) {
        const unsigned char k = kClasses.c[static_cast<unsigned char>(text[i])];
        if (k == 0) {
          ++i;
          continue;
        }
        if (k & stop) break;
        if (k == 2) {
          breaks = true;
          if (text[i] == '\n') ++line_;
        }
        ++i;
      }
      raw = text.substr(begin, i - begin);
      if (i < n && (extended || text[i] == '*')) ++i;
    }
    if (breaks) {
      buffer_.clear();
      for (char b : raw)
        if (b != '\r' && b != '\n') buffer_.push_back(b);
      raw = buffer_;
    }
    raw = trim_token(raw);
    if (raw.empty()) continue;
    pos_ = i;
    token = GerberToken{raw, start_line, extended};
    return true;
  }
  pos_ = i;
  return false;
}

GerberTokens tokenize_gerber(std::string_view text) {
  GerberTokens out;
  GerberTokenizer tokenizer(text);
  GerberToken t;
  // Stored texts never exceed the text, so the reserve keeps earlier views valid.
  out.storage.reserve(text.size());
  while (tokenizer.next(t)) {
    const std::size_t start = out.storage.size();
    out.storage.append(t.text);
    out.tokens.push_back(
        GerberToken{std::string_view(out.storage).substr(start), t.line, t.extended});
  }
  return out;
}

}  // namespace kv
