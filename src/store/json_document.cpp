#include "store/json_document.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kv {
namespace {

using nlohmann::json;

// A character iterator that publishes how far the parser has read, so that every SAX event
// can be given the position of its token.
struct TrackedIter {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char** mark = nullptr;

  reference operator*() const { return *p; }
  TrackedIter& operator++() {
    ++p;
    *mark = p;
    return *this;
  }
  TrackedIter operator++(int) {
    TrackedIter old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const TrackedIter& a, const TrackedIter& b) { return a.p == b.p; }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Turns one of the parser's errors into our text. `read` counts the characters the parser
// had consumed, the offending one included (one more than the text holds at its end).
// `from` is where the last well-formed value or key ended.
JsonError map_parse_error(std::string_view what, std::size_t read, std::string_view text,
                          std::size_t from) {
  const bool eof = read > text.size();
  const bool lexer = contains(what, "; last read:");
  const std::size_t consumed = std::min(read, text.size());
  const std::size_t last = consumed > 0 ? consumed - 1 : 0;
  // The first character of the offending token: after the last good value, its white space
  // and at most one separator that was accepted before the token.
  std::size_t start = std::min(from, last);
  const auto skip_space = [&] {
    while (start < last && start < text.size() && is_space(text[start])) ++start;
  };
  skip_space();
  if (start < last && start < text.size() && (text[start] == ',' || text[start] == ':')) {
    ++start;
    skip_space();
  }
  // A bad character is reported where it stands, the end of the text after its last
  // character, and a well-formed token in the wrong place at its first character.
  std::int64_t at = static_cast<std::int64_t>(last);
  if (eof) {
    at = static_cast<std::int64_t>(text.size());
  } else if (!lexer || contains(what, "number overflow")) {
    at = static_cast<std::int64_t>(start);
  }
  const auto err = [&](std::string_view m) { return JsonError{std::string(m), at}; };

  if (contains(what, "number overflow")) return err("number out of range");

  std::string_view ctx;
  if (const auto w = what.find("while parsing "); w != std::string_view::npos) {
    const auto start = w + 14;
    const auto end = what.find(" - ", start);
    ctx = what.substr(start, end == std::string_view::npos ? 0 : end - start);
  }
  const bool unexpected_eof = eof || contains(what, "unexpected end of input");
  // Whether the offending character follows a comma (white space between them allowed).
  const auto after_comma = [&] {
    for (std::int64_t i = static_cast<std::int64_t>(start) - 1; i >= 0; --i) {
      const char c = text[static_cast<std::size_t>(i)];
      if (is_space(c)) continue;
      return c == ',';
    }
    return false;
  };
  const char offending = start < text.size() ? text[start] : '\0';

  if (ctx == "array")
    return err(unexpected_eof ? "EOF while parsing a list" : "expected `,` or `]`");
  if (ctx == "object") {
    return err(unexpected_eof ? "EOF while parsing an object" : "expected `,` or `}`");
  }
  if (ctx == "object separator") {
    return err(unexpected_eof ? "EOF while parsing an object" : "expected `:`");
  }
  if (lexer) {
    if (contains(what, "missing closing quote")) {
      return err(ctx == "object key" ? "EOF while parsing an object key"
                                     : "EOF while parsing a string");
    }
    if (contains(what, "control character")) {
      return err("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (contains(what, "forbidden character after backslash")) return err("invalid escape");
    if (contains(what, "must be followed by 4 hex digits")) {
      return err(eof ? "unexpected end of hex escape" : "invalid escape");
    }
    if (contains(what, "must be followed by U+DC00")) {
      return err("lone leading surrogate in hex escape");
    }
    if (contains(what, "must follow U+D800") || contains(what, "ill-formed UTF-8")) {
      return err("invalid unicode code point");
    }
    if (eof) return err("EOF while parsing a value");
    if (contains(what, "invalid number")) return err("invalid number");
    if (contains(what, "invalid literal") &&
        (offending == 't' || offending == 'f' || offending == 'n')) {
      return err("expected ident");
    }
    if (ctx == "object key") return err("key must be a string");
    return err("expected value");
  }
  if (ctx == "object key") {
    if (unexpected_eof) return err("EOF while parsing an object");
    if (offending == '}' && after_comma()) return err("trailing comma");
    return err("key must be a string");
  }
  if (unexpected_eof) return err("EOF while parsing a value");
  if (offending == ']' && after_comma()) return err("trailing comma");
  return err("expected value");
}

class Builder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  Builder(std::string_view text, JsonDocument& doc, const char* const* mark)
      : text_(text), doc_(doc), mark_(mark) {}

  bool null() { return scalar(JsonKind::Null, last()); }
  bool boolean(bool b) {
    if (!scalar(JsonKind::Bool, last())) return false;
    if (!skipping()) doc_.nodes.back().boolean = b;
    return true;
  }
  bool number_integer(number_integer_t i) {
    if (!scalar(JsonKind::Int, number_end())) return false;
    if (!skipping()) doc_.nodes.back().v.i = i;
    return true;
  }
  bool number_unsigned(number_unsigned_t u) {
    if (!scalar(JsonKind::Uint, number_end())) return false;
    if (!skipping()) doc_.nodes.back().v.u = u;
    return true;
  }
  bool number_float(number_float_t f, const string_t&) {
    if (!scalar(JsonKind::Float, number_end())) return false;
    if (!skipping()) doc_.nodes.back().v.f = f;
    return true;
  }
  bool string(string_t& s) { return push_string(JsonKind::String, s, true); }
  bool binary(binary_t&) { return true; }  // not produced by the text parser
  bool key(string_t& s) { return push_string(JsonKind::String, s, false); }

  bool start_object(std::size_t) { return open(JsonKind::Object); }
  bool start_array(std::size_t) { return open(JsonKind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t read, const std::string&, const nlohmann::detail::exception& e) {
    error_ = map_parse_error(e.what(), read, text_, last_end_);
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }
  const JsonError& error() const { return error_; }

 private:
  // Index of the last character read.
  std::uint64_t last() const {
    const auto n = static_cast<std::uint64_t>(*mark_ - text_.data());
    return n == 0 ? 0 : n - 1;
  }
  // A number ends with a digit; the parser reads one character past it.
  std::uint64_t number_end() const {
    std::uint64_t i = last();
    if (i > 0 && !is_digit(text_[i])) --i;
    return i;
  }
  bool skipping() const { return skip_level_ != 0; }

  bool room() {
    if (doc_.nodes.size() < std::numeric_limits<std::uint32_t>::max() - 1) return true;
    error_ = {"document too large", static_cast<std::int64_t>(last())};
    failed_ = true;
    return false;
  }

  // Appends a node as the next child of the open container.
  void push(JsonNode n, bool counts) {
    last_end_ = n.pos + 1;
    if (counts && !open_.empty()) ++doc_.nodes[open_.back()].v.span.size;
    doc_.nodes.push_back(n);
  }
  bool scalar(JsonKind k, std::uint64_t pos) {
    last_end_ = pos + 1;
    if (skipping()) return true;
    if (!room()) return false;
    JsonNode n;
    n.kind = k;
    n.pos = static_cast<std::uint32_t>(pos);
    push(n, is_array_open());
    return true;
  }
  bool is_array_open() const {
    return !open_.empty() && doc_.nodes[open_.back()].kind == JsonKind::Array;
  }
  bool push_string(JsonKind k, const std::string& s, bool value) {
    last_end_ = last() + 1;
    if (skipping()) return true;
    if (!room()) return false;
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) {
      error_ = {"document too large", static_cast<std::int64_t>(last())};
      failed_ = true;
      return false;
    }
    JsonNode n;
    n.kind = k;
    n.pos = static_cast<std::uint32_t>(last());
    n.v.span.size = static_cast<std::uint32_t>(s.size());
    // Without escapes the text holds the bytes just before the closing quotation mark.
    const std::size_t end = n.pos;
    if (s.size() <= end && text_.substr(end - s.size(), s.size()) == s) {
      n.v.span.index = static_cast<std::uint32_t>(end - s.size());
    } else {
      n.boolean = true;
      n.v.span.index = static_cast<std::uint32_t>(doc_.strings.size());
      doc_.strings += s;
    }
    // A key counts one member of its object; a value in an object was counted by its key.
    push(n, value ? is_array_open() : true);
    return true;
  }
  bool open(JsonKind k) {
    ++depth_;
    last_end_ = last() + 1;
    if (skipping()) return true;
    if (!room()) return false;
    JsonNode n;
    n.pos = static_cast<std::uint32_t>(last());
    if (depth_ > kJsonMaxDepth) {
      n.kind = JsonKind::TooDeep;
      push(n, is_array_open());
      skip_level_ = depth_;
      skip_node_ = doc_.nodes.size() - 1;
      return true;
    }
    n.kind = k;
    push(n, is_array_open());
    open_.push_back(static_cast<std::uint32_t>(doc_.nodes.size() - 1));
    return true;
  }
  bool close() {
    last_end_ = last() + 1;
    if (skipping()) {
      if (depth_ == skip_level_) {
        skip_level_ = 0;
        doc_.nodes[skip_node_].v.close = last();
      }
      --depth_;
      return true;
    }
    --depth_;
    JsonNode& n = doc_.nodes[open_.back()];
    n.v.span.index = static_cast<std::uint32_t>(doc_.nodes.size());
    open_.pop_back();
    return true;
  }

  std::string_view text_;
  JsonDocument& doc_;
  const char* const* mark_;
  std::vector<std::uint32_t> open_;
  int depth_ = 0;
  int skip_level_ = 0;
  std::size_t skip_node_ = 0;
  std::size_t last_end_ = 0;
  bool failed_ = false;
  JsonError error_;
};

}  // namespace

std::uint32_t JsonDocument::size_of(std::uint32_t n) const {
  const JsonNode& x = nodes[n];
  const bool spans =
      x.kind == JsonKind::String || x.kind == JsonKind::Array || x.kind == JsonKind::Object;
  return spans ? x.v.span.size : 0;
}

std::uint32_t JsonDocument::next_of(std::uint32_t n) const {
  const JsonNode& x = nodes[n];
  return x.kind == JsonKind::Array || x.kind == JsonKind::Object ? x.v.span.index : n + 1;
}

std::uint64_t JsonDocument::close_of(std::uint32_t n) const {
  const JsonNode& x = nodes[n];
  if (x.kind == JsonKind::TooDeep) return x.v.close;
  if (x.kind != JsonKind::Array && x.kind != JsonKind::Object) return x.pos;
  // Only white space lies between the end of the last value and the bracket.
  std::uint64_t i = x.pos + 1;
  if (x.v.span.size > 0) {
    std::uint32_t last = n + 1;
    const std::uint32_t step = x.kind == JsonKind::Object ? 1 : 0;  // members: key, then value
    for (std::uint32_t k = 0, c = n + 1; k < x.v.span.size; ++k) {
      last = c + step;
      c = next_of(last);
    }
    i = close_of(last) + 1;
  }
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

kv::expected<JsonDocument, JsonError> parse_json_document(std::string_view text) {
  JsonDocument doc;
  doc.text = text;
  // The parser would skip a byte-order mark; a document must not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) return kv::unexpected(JsonError{"expected value", 0});
  // Positions are kept in 32 bits.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return kv::unexpected(JsonError{"document too large", -1});
  }

  const char* mark = text.data();
  Builder b(text, doc, &mark);
  TrackedIter first{text.data(), &mark};
  TrackedIter last{text.data() + text.size(), &mark};
  const bool ok = json::sax_parse(first, last, &b, json::input_format_t::json,
                                  /*strict=*/false, /*ignore_comments=*/false);
  if (b.failed()) return kv::unexpected(b.error());
  if (!ok || doc.nodes.empty()) return kv::unexpected(JsonError{"EOF while parsing a value", -1});

  std::size_t i = static_cast<std::size_t>(doc.close_of(0)) + 1;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size()) {
    return kv::unexpected(JsonError{"trailing characters", static_cast<std::int64_t>(i)});
  }
  return doc;
}

std::string format_json_error(std::string_view text, const JsonError& e) {
  std::size_t line = 1;
  std::size_t column = 0;
  if (e.at >= 0 && static_cast<std::size_t>(e.at) >= text.size()) {
    // The end of the text: just after its last character.
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    for (std::size_t k = line_start; k < text.size(); ++k) {
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
    }
  } else if (e.at >= 0) {
    const auto at = static_cast<std::size_t>(e.at);
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < at; ++k) {
      if (text[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    // Characters up to and including the offending one (continuation bytes do not count).
    for (std::size_t k = line_start; k <= at && k < text.size(); ++k) {
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
    }
  }
  return fmt::format("{} at line {} column {}", e.message, line, column);
}

}  // namespace kv
