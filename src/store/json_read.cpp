/*
 * Turns nodes of a parsed JSON document into typed values and words the errors when a node does
 * not fit. A reader takes a node index, checks the kind, stores the value and returns true; on a
 * mismatch it returns the false that JsonReader::fail gives, which its callers pass straight up.
 * The JsonReader holds the shared state: the document and the first error recorded. Larger readers
 * are built from smaller ones: a polygon set reads rings, a ring reads points, a point reads two
 * numbers.
 */
#include "store/json_read.h"

#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "store/json_number.h"

namespace kv {

// Keeps the first message, so a later failure cannot replace the original cause and position. This
// overload takes a text position, while the one taking a JsonRef looks the position up from a
// node, so the integer type of the argument decides its meaning.
bool JsonReader::fail(std::int64_t at, std::string message) {
  if (error_.message.empty()) error_ = {std::move(message), at};
  return false;
}

bool JsonReader::fail_type(JsonRef n, std::string_view expected) {
  // A node nested too deep has its own kind and would fail any type test, so it is reported as a
  // recursion limit instead of a wrong type.
  if (!check_depth(n)) return false;
  return fail(
      n, fmt::format("invalid type: {}, expected {}", describe_json_value(*this, n), expected));
}

std::string describe_json_value(const JsonReader& r, JsonRef n) {
  const JsonNode& x = r.node(n);
  switch (x.kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return x.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::Int:
      return fmt::format("integer `{}`", x.v.i);
    case JsonKind::Uint:
      return fmt::format("integer `{}`", x.v.u);
    case JsonKind::Float:
      return fmt::format("floating point `{}`", format_json_number(x.v.f));
    case JsonKind::String: {
      std::string_view s = r.doc.string_of(n);
      // Long texts are cut at a character boundary.
      if (s.size() > 60) {
        // s[60] exists because the size is above 60. While the byte at the cut is a UTF-8
        // continuation byte the cut moves back, so a three-byte character at bytes 59 to 61 is
        // dropped whole and the cut ends at 59.
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        return fmt::format("string \"{}…\"", s.substr(0, cut));
      }
      return fmt::format("string \"{}\"", s);
    }
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
    case JsonKind::TooDeep:
      break;
  }
  return "value";
}

bool read_f64(JsonReader& r, JsonRef n, double& out) {
  const JsonNode& x = r.node(n);
  switch (x.kind) {
    case JsonKind::Float:
      out = x.v.f;
      return true;
    case JsonKind::Int:
      out = static_cast<double>(x.v.i);
      return true;
    case JsonKind::Uint:
      out = static_cast<double>(x.v.u);
      return true;
    default:
      return r.fail_type(n, "f64");
  }
}

bool read_opt_f64(JsonReader& r, JsonRef n, std::optional<double>& out) {
  if (r.kind(n) == JsonKind::Null) {
    out.reset();
    return true;
  }
  double v = 0.0;
  if (!read_f64(r, n, v)) return false;
  out = v;
  return true;
}

namespace {

template <class T>
bool read_int(JsonReader& r, JsonRef n, T& out, std::string_view name) {
  const JsonNode& x = r.node(n);
  if (x.kind == JsonKind::Int) {
    // std::cmp_less compares by value across signedness: -1 is below the minimum 0 of an unsigned
    // type and is refused, where a plain comparison with a 64-bit unsigned zero would turn -1 into
    // a huge value.
    if (std::cmp_less(x.v.i, std::numeric_limits<T>::min())) {
      return r.fail(n, fmt::format("invalid value: integer `{}`, expected {}", x.v.i, name));
    }
    out = static_cast<T>(x.v.i);
    return true;
  }
  if (x.kind == JsonKind::Uint) {
    // For u8, 300 is above 255 and is refused before the cast could wrap it to 44.
    if (std::cmp_greater(x.v.u, std::numeric_limits<T>::max())) {
      return r.fail(n, fmt::format("invalid value: integer `{}`, expected {}", x.v.u, name));
    }
    out = static_cast<T>(x.v.u);
    return true;
  }
  return r.fail_type(n, name);
}

}  // namespace

bool read_i32(JsonReader& r, JsonRef n, std::int32_t& out) { return read_int(r, n, out, "i32"); }
bool read_u8(JsonReader& r, JsonRef n, std::uint8_t& out) { return read_int(r, n, out, "u8"); }
bool read_u32(JsonReader& r, JsonRef n, std::uint32_t& out) { return read_int(r, n, out, "u32"); }
bool read_u64(JsonReader& r, JsonRef n, std::uint64_t& out) { return read_int(r, n, out, "u64"); }

bool read_bool(JsonReader& r, JsonRef n, bool& out) {
  if (r.kind(n) != JsonKind::Bool) return r.fail_type(n, "a boolean");
  out = r.node(n).boolean;
  return true;
}

bool read_string(JsonReader& r, JsonRef n, std::string& out) {
  if (r.kind(n) != JsonKind::String) return r.fail_type(n, "a string");
  out.assign(r.doc.string_of(n));
  return true;
}

namespace {

std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string s = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += fmt::format("`{}`", names[i]);
  }
  return s;
}

bool find_name(JsonReader& r, JsonRef n, std::span<const std::string_view> names,
               std::size_t& index) {
  const std::string_view s = r.doc.string_of(n);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == s) {
      index = i;
      return true;
    }
  }
  return r.fail(n, fmt::format("unknown variant `{}`, expected {}", s, expected_names(names)));
}

}  // namespace

bool read_enum_index(JsonReader& r, JsonRef n, std::span<const std::string_view> names,
                     std::string_view enum_name, std::size_t& index) {
  if (r.kind(n) == JsonKind::String) return find_name(r, n, names, index);
  if (r.kind(n) == JsonKind::Object) {
    // The size is checked before the nodes at n + 1 and n + 2 are used, since an empty object has
    // no member there. A key takes one node, so its value is the next one.
    const std::uint32_t size = r.size(n);
    if (size != 1) {
      return r.fail(n, fmt::format("invalid length {}, expected map with a single key", size));
    }
    const JsonRef key = n + 1;
    const JsonRef value = n + 2;
    if (!find_name(r, key, names, index)) return false;
    if (r.kind(value) != JsonKind::Null) return r.fail_type(value, "unit variant");
    return true;
  }
  return r.fail_type(n, fmt::format("enum {}", enum_name));
}

bool expect_array(JsonReader& r, JsonRef n) {
  if (!r.check_depth(n)) return false;
  return r.kind(n) == JsonKind::Array || r.fail_type(n, "a sequence");
}

bool expect_object(JsonReader& r, JsonRef n, std::string_view expected) {
  if (!r.check_depth(n)) return false;
  return r.kind(n) == JsonKind::Object || r.fail_type(n, expected);
}

// The checks give three messages: "abc" fails on its first character, "12x" and a lone "-" fail as
// invalid numbers, and "3000000000" is all digits but does not fit in 32 bits. Leading zeros are
// accepted, so "007" gives 7.
bool read_i32_key(JsonReader& r, JsonRef key, std::int32_t& out) {
  const std::string_view s = r.doc.string_of(key);
  if (s.empty() || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) {
    return r.fail(key, "invalid value: expected key to be a number in quotes");
  }
  bool digits = s.size() > (s[0] == '-' ? 1u : 0u);
  for (std::size_t i = (s[0] == '-' ? 1 : 0); i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') digits = false;
  if (!digits) return r.fail(key, "invalid number");
  std::int32_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) {
    return r.fail(key, fmt::format("invalid value: integer `{}`, expected i32", s));
  }
  out = v;
  return true;
}

// The coordinates go straight into `out` as they are read, so a failed call can leave it partly
// changed. A bad coordinate is reported ahead of a wrong count: ["a"] gives the type error, not
// the length error.
bool read_point(JsonReader& r, JsonRef n, Point& out) {
  if (!expect_array(r, n)) return false;
  const std::uint32_t count = r.size(n);
  const JsonRef x = n + 1;
  if (count >= 1 && !read_f64(r, x, out.x)) return false;
  if (count >= 2 && !read_f64(r, r.next(x), out.y)) return false;
  if (count < 2) {
    return r.fail(r.close(n),
                  fmt::format("invalid length {}, expected an array of length 2", count));
  }
  if (count > 2) return r.fail(r.next(r.next(x)), "trailing characters");
  return true;
}

// Each point is appended first and then filled in place, so after a failure inside an element the
// ring holds the points read so far and an unfinished last one.
bool read_ring(JsonReader& r, JsonRef n, Ring& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  return for_each_element(
      r, n, [&](JsonRef p, std::size_t) { return read_point(r, p, out.emplace_back()); });
}

bool read_polygon_set(JsonReader& r, JsonRef n, PolygonSet& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  return for_each_element(
      r, n, [&](JsonRef ring, std::size_t) { return read_ring(r, ring, out.emplace_back()); });
}

bool fail_missing_field(JsonReader& r, JsonRef n, std::string_view key) {
  return r.fail(r.close(n), fmt::format("missing field `{}`", key));
}

bool fail_record_short(JsonReader& r, JsonRef n, std::string_view record, std::size_t count,
                       std::size_t size) {
  return r.fail(r.close(n), fmt::format("invalid length {}, expected {} with {} elements", count,
                                        record, size));
}

}  // namespace kv
