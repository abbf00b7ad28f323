#pragma once
// Strict typed reading of a parsed JSON document: records by field name (or as arrays of
// their field values), lists, maps, numbers, enumerations by name, geometry. Every failure
// becomes one JsonError with the position of the offending value; the first failure ends
// the reading of the whole document.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "platform/expected.h"
#include "store/json_document.h"

namespace kv {

using JsonRef = std::uint32_t;

class JsonReader {
 public:
  explicit JsonReader(const JsonDocument& d) : doc(d) {}

  const JsonNode& node(JsonRef n) const { return doc.nodes[n]; }
  JsonKind kind(JsonRef n) const { return doc.nodes[n].kind; }
  std::int64_t pos(JsonRef n) const { return static_cast<std::int64_t>(doc.nodes[n].pos); }
  // Elements of an array, members of an object, bytes of a string.
  std::uint32_t size(JsonRef n) const { return doc.size_of(n); }
  // The node after n's subtree: its next sibling, if it has one.
  JsonRef next(JsonRef n) const { return doc.next_of(n); }
  // The position of an array's or object's closing bracket.
  std::int64_t close(JsonRef n) const { return static_cast<std::int64_t>(doc.close_of(n)); }

  // Record a failure; always false, so that readers can `return r.fail(...)`.
  bool fail(std::int64_t at, std::string message);
  bool fail(JsonRef n, std::string message) { return fail(pos(n), std::move(message)); }
  // "invalid type: {what the value is}, expected {expected}".
  bool fail_type(JsonRef n, std::string_view expected);
  // False (with "recursion limit exceeded") for a container nested too deep.
  bool check_depth(JsonRef n) {
    return kind(n) != JsonKind::TooDeep || fail(n, "recursion limit exceeded");
  }

  const JsonError& error() const { return error_; }
  // The error as "{} at line {} column {}".
  std::string error_text() const { return format_json_error(doc.text, error_); }

  const JsonDocument& doc;

 private:
  JsonError error_;
};

// How a value shows in an "invalid type" error: null, boolean `true`, integer `5`, floating
// point `1.5`, string "x", sequence, map.
std::string describe_json_value(const JsonReader& r, JsonRef n);

// Calls f(element, index) for each element of an array, stopping at the first false.
template <class F>
bool for_each_element(JsonReader& r, JsonRef a, F&& f) {
  const std::uint32_t count = r.size(a);
  JsonRef c = a + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!f(c, static_cast<std::size_t>(i))) return false;
    c = r.next(c);
  }
  return true;
}

// Calls f(key node, key text, value node) for each member of an object in document order.
template <class F>
bool for_each_member(JsonReader& r, JsonRef o, F&& f) {
  const std::uint32_t count = r.size(o);
  JsonRef k = o + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const JsonRef v = k + 1;
    if (!f(k, r.doc.string_of(k), v)) return false;
    k = r.next(v);
  }
  return true;
}

// Scalars. Floats take any number; integers must be written without fraction or exponent
// and lie in range.
bool read_f64(JsonReader& r, JsonRef n, double& out);
bool read_opt_f64(JsonReader& r, JsonRef n, std::optional<double>& out);  // null: no value
bool read_i32(JsonReader& r, JsonRef n, std::int32_t& out);
bool read_u8(JsonReader& r, JsonRef n, std::uint8_t& out);
bool read_u32(JsonReader& r, JsonRef n, std::uint32_t& out);
bool read_u64(JsonReader& r, JsonRef n, std::uint64_t& out);
bool read_bool(JsonReader& r, JsonRef n, bool& out);
bool read_string(JsonReader& r, JsonRef n, std::string& out);

// Enumerations: a string holding one of `names`, or an object whose only member has one of
// the names as key and null as value. `index` is the position of the name in `names`.
bool read_enum_index(JsonReader& r, JsonRef n, std::span<const std::string_view> names,
                     std::string_view enum_name, std::size_t& index);
template <class E, std::size_t N>
bool read_enum(JsonReader& r, JsonRef n, const std::array<std::string_view, N>& names,
               std::string_view enum_name, E& out) {
  std::size_t i = 0;
  if (!read_enum_index(r, n, names, enum_name, i)) return false;
  out = static_cast<E>(i);
  return true;
}

// Makes room in a list (or map) for the first of `count` elements of the document before
// they are read: at most 16 KiB, so that a count the file states never sizes more than that;
// beyond it the list grows as elements are read.
inline constexpr std::size_t kMaxPresizedBytes = 16 * 1024;
template <class Container>
void reserve_elements(Container& out, std::size_t count) {
  constexpr std::size_t kMax =
      std::max<std::size_t>(1, kMaxPresizedBytes / sizeof(typename Container::value_type));
  out.reserve(std::min(count, kMax));
}

// Fails unless n is an array (or an object); "invalid type: ..., expected a sequence".
bool expect_array(JsonReader& r, JsonRef n);
bool expect_object(JsonReader& r, JsonRef n, std::string_view expected = "a map");

// A map key that must hold a signed 32-bit decimal and nothing else.
bool read_i32_key(JsonReader& r, JsonRef key, std::int32_t& out);

// Geometry: a point is [x, y]; a ring an array of points; a polygon set an array of rings.
bool read_point(JsonReader& r, JsonRef n, Point& out);
bool read_ring(JsonReader& r, JsonRef n, Ring& out);
bool read_polygon_set(JsonReader& r, JsonRef n, PolygonSet& out);

// Records. `record` names the record in errors ("struct UiPrefs"); `fields` lists its keys
// in field order. read_field(field index, value) reads one present field. Object form: any
// member order, unknown keys skipped, a repeated field is "duplicate field `{}`", the first
// absent required field (in field order) is "missing field `{}`". Array form: the values in
// field order; absent trailing optional fields keep their defaults, too few values is
// "invalid length {}, expected {record} with {} elements", too many "trailing characters".
struct JsonField {
  std::string_view key;
  bool required = false;
};
// `fields` is any array of entries with `key` and `required` (JsonField, or the field
// tables of store/json_fields.h), at most 64 of them.
template <class Fields, class F>
bool read_record(JsonReader& r, JsonRef n, std::string_view record, const Fields& fields,
                 F&& read_field);
// "missing field `{key}`" at the record's closing bracket.
bool fail_missing_field(JsonReader& r, JsonRef n, std::string_view key);
// "invalid length {count}, expected {record} with {size} elements".
bool fail_record_short(JsonReader& r, JsonRef n, std::string_view record, std::size_t count,
                       std::size_t size);

template <class Fields, class F>
bool read_record(JsonReader& r, JsonRef n, std::string_view record, const Fields& fields,
                 F&& read_field) {
  const std::size_t size = std::size(fields);
  if (!r.check_depth(n)) return false;
  if (r.kind(n) == JsonKind::Array) {
    const std::size_t count = r.size(n);
    const bool ok = for_each_element(r, n, [&](JsonRef v, std::size_t i) {
      if (i >= size) return r.fail(v, "trailing characters");
      return read_field(i, v);
    });
    if (!ok) return false;
    for (std::size_t i = count; i < size; ++i) {
      if (fields[i].required) return fail_record_short(r, n, record, count, size);
    }
    return true;
  }
  if (r.kind(n) != JsonKind::Object) return r.fail_type(n, record);
  std::uint64_t seen = 0;
  const bool ok = for_each_member(r, n, [&](JsonRef k, std::string_view key, JsonRef v) {
    for (std::size_t i = 0; i < size; ++i) {
      if (fields[i].key != key) continue;
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (seen & bit) return r.fail(k, "duplicate field `" + std::string(key) + "`");
      seen |= bit;
      return read_field(i, v);
    }
    return true;  // a key that names no field: skipped with whatever it holds
  });
  if (!ok) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (fields[i].required && !(seen & (std::uint64_t{1} << i)))
      return fail_missing_field(r, n, fields[i].key);
  }
  return true;
}

// Parses `text` and reads its top-level value with read(reader, node 0, value); the error
// text carries its position.
template <class T, class F>
kv::expected<T, std::string> read_json_text(std::string_view text, F&& read) {
  auto doc = parse_json_document(text);
  if (!doc) return kv::unexpected(format_json_error(text, doc.error()));
  JsonReader r(*doc);
  T value{};
  if (!read(r, JsonRef{0}, value)) return kv::unexpected(r.error_text());
  return value;
}

}  // namespace kv
