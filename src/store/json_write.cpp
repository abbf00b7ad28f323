/*
 * Builds indented JSON text in one string while a stack of frames tracks the open containers. Keys
 * and values first go through before_value, which writes the separator and indentation, so a new
 * kind of value must call it too. The caller keeps the nesting right: inside an object a key comes
 * before each value, and key and the end calls need an open container. The first error is kept
 * beside the text, and finish returns one or the other.
 */
#include "store/json_write.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "platform/text.h"
#include "store/json_number.h"

namespace kv {

// A value after a key stays on the key's line and needs no separator, since key already made this
// call for the member. Otherwise the first entry gets a line break and later ones a comma too,
// then two spaces per open container.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  out_ += f.empty ? "\n" : ",\n";
  f.empty = false;
  out_.append(2 * stack_.size(), ' ');
  if (!f.object) ++f.index;
}

void JsonWriter::open(bool object, char bracket) {
  before_value();
  out_ += bracket;
  stack_.push_back(Frame{object, true, {}, 0});
}

void JsonWriter::close(char bracket) {
  const bool empty = stack_.back().empty;
  // Popping before indenting lines the bracket up with the line that opened the container; an
  // empty one closes right after its opening bracket.
  stack_.pop_back();
  if (!empty) {
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() { open(true, '{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open(false, '['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view k) {
  before_value();
  stack_.back().key.assign(k);
  quote(k);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
  before_value();
  quote(s);
}

void JsonWriter::quote(std::string_view s) {
  // `valid` stays empty for well-formed text, and `s` is then used without a copy.
  const std::string valid = is_valid_utf8(s) ? std::string() : decode_utf8_lossy(s);
  const std::string_view t = valid.empty() ? s : std::string_view(valid);
  out_ += '"';
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          out_ += fmt::format("\\u{:04x}", c);
        } else {
          out_ += ch;
        }
    }
  }
  out_ += '"';
}

void JsonWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void JsonWriter::integer(std::int64_t i) {
  before_value();
  char buf[24];
  out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, i).ptr - buf));
}

void JsonWriter::unsigned_integer(std::uint64_t u) {
  before_value();
  char buf[24];
  out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, u).ptr - buf));
}

void JsonWriter::number(double v) {
  before_value();
  if (!std::isfinite(v)) {
    if (error_.empty()) {
      error_ = fmt::format("数值无效：{} 的值为 {}（不是有限数），已拒绝保存", place(),
                           format_json_number(v));
    }
    // The null keeps the text well formed while writing goes on; finish returns the error instead
    // of this text.
    out_ += "null";
    return;
  }
  append_json_number(out_, v);
}

void JsonWriter::optional_number(std::optional<double> v) {
  if (v && std::isfinite(*v)) {
    number(*v);
  } else {
    null();
  }
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

std::string JsonWriter::place() const {
  std::string s;
  for (const Frame& f : stack_) {
    if (f.object) {
      if (!s.empty()) s += '.';
      s += f.key;
    } else {
      // before_value has already counted the element being written, so the current one is index -
      // 1. A NaN as the second element under key "a" gives "a[1]".
      s += fmt::format("[{}]", f.index == 0 ? 0 : f.index - 1);
    }
  }
  return s.empty() ? "文档" : s;
}

kv::expected<std::string, std::string> JsonWriter::finish() && {
  if (!error_.empty()) return kv::unexpected(std::move(error_));
  return std::move(out_);
}

void write_point(JsonWriter& w, Point p) {
  w.begin_array();
  w.number(p.x);
  w.number(p.y);
  w.end_array();
}

void write_ring(JsonWriter& w, const Ring& r) {
  w.begin_array();
  for (const Point& p : r) write_point(w, p);
  w.end_array();
}

void write_polygon_set(JsonWriter& w, const PolygonSet& s) {
  w.begin_array();
  for (const Ring& r : s) write_ring(w, r);
  w.end_array();
}

}  // namespace kv
