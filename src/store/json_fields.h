#pragma once
// One table of fields per saved record, walked by both the writer and the reader: each entry
// holds the key, whether a file must hold it, and how the member is written and read. A new
// field is one new entry; the keys' order is the order written and the order of the array
// form. Failures are those of the readers (store/json_read.h) and the writer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry/geometry.h"
#include "store/json_enums.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

template <class T>
struct RecordField {
  std::string_view key;
  bool required = false;
  void (*write)(JsonWriter&, const T&) = nullptr;
  bool (*read)(JsonReader&, JsonRef, T&) = nullptr;
  // When set, the writer leaves the key out for a record where it is false.
  bool (*present)(const T&) = nullptr;
};

// The stored names of an enumeration and its name in errors ("RuleAction").
template <std::size_t N>
struct StoredEnum {
  std::array<std::string_view, N> names;
  std::string_view type;
};

// The stored form of the plain value types.
inline void write_json_value(JsonWriter& w, bool v) { w.boolean(v); }
inline void write_json_value(JsonWriter& w, double v) { w.number(v); }
inline void write_json_value(JsonWriter& w, const std::optional<double>& v) {
  w.optional_number(v);
}
inline void write_json_value(JsonWriter& w, std::int32_t v) { w.integer(v); }
inline void write_json_value(JsonWriter& w, std::uint32_t v) { w.integer(v); }
inline void write_json_value(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
inline void write_json_value(JsonWriter& w, const std::string& v) { w.string(v); }
inline void write_json_value(JsonWriter& w, const std::optional<std::string>& v) {
  if (v) {
    w.string(*v);
  } else {
    w.null();
  }
}
inline void write_json_value(JsonWriter& w, const Point& v) { write_point(w, v); }
inline void write_json_value(JsonWriter& w, const Ring& v) { write_ring(w, v); }
inline void write_json_value(JsonWriter& w, const PolygonSet& v) { write_polygon_set(w, v); }

inline bool read_json_value(JsonReader& r, JsonRef n, bool& v) { return read_bool(r, n, v); }
inline bool read_json_value(JsonReader& r, JsonRef n, double& v) { return read_f64(r, n, v); }
inline bool read_json_value(JsonReader& r, JsonRef n, std::optional<double>& v) {
  return read_opt_f64(r, n, v);
}
inline bool read_json_value(JsonReader& r, JsonRef n, std::int32_t& v) { return read_i32(r, n, v); }
inline bool read_json_value(JsonReader& r, JsonRef n, std::uint32_t& v) {
  return read_u32(r, n, v);
}
inline bool read_json_value(JsonReader& r, JsonRef n, std::uint64_t& v) {
  return read_u64(r, n, v);
}
inline bool read_json_value(JsonReader& r, JsonRef n, std::string& v) {
  return read_string(r, n, v);
}
inline bool read_json_value(JsonReader& r, JsonRef n, std::optional<std::string>& v) {
  v.reset();
  return r.kind(n) == JsonKind::Null || read_string(r, n, v.emplace());
}
inline bool read_json_value(JsonReader& r, JsonRef n, Point& v) { return read_point(r, n, v); }
inline bool read_json_value(JsonReader& r, JsonRef n, Ring& v) { return read_ring(r, n, v); }
inline bool read_json_value(JsonReader& r, JsonRef n, PolygonSet& v) {
  return read_polygon_set(r, n, v);
}

namespace detail {
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Record = C;
  using Value = V;
};
template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;
}  // namespace detail

// A member of a plain value type.
template <auto M>
constexpr RecordField<detail::RecordOf<M>> json_field(std::string_view key, bool required = false) {
  using T = detail::RecordOf<M>;
  return {key, required, [](JsonWriter& w, const T& x) { write_json_value(w, x.*M); },
          [](JsonReader& r, JsonRef n, T& x) { return read_json_value(r, n, x.*M); }};
}

// A member written by Write(writer, value) and read by Read(reader, node, value).
template <auto M, auto Write, auto Read>
constexpr RecordField<detail::RecordOf<M>> json_field_with(std::string_view key,
                                                           bool required = false) {
  using T = detail::RecordOf<M>;
  return {key, required, [](JsonWriter& w, const T& x) { Write(w, x.*M); },
          [](JsonReader& r, JsonRef n, T& x) { return Read(r, n, x.*M); }};
}

// An enumeration member, stored by name.
template <auto M, const auto& Names>
constexpr RecordField<detail::RecordOf<M>> json_enum_field(std::string_view key,
                                                           bool required = false) {
  using T = detail::RecordOf<M>;
  return {key, required,
          [](JsonWriter& w, const T& x) { w.string(stored_name(Names.names, x.*M)); },
          [](JsonReader& r, JsonRef n, T& x) {
            return read_enum(r, n, Names.names, Names.type, x.*M);
          }};
}

// The record as an object of its fields in table order.
template <class T, std::size_t N>
void write_fields(JsonWriter& w, const T& x, const RecordField<T> (&fields)[N]) {
  w.begin_object();
  for (const RecordField<T>& f : fields) {
    if (f.present != nullptr && !f.present(x)) continue;
    w.key(f.key);
    f.write(w, x);
  }
  w.end_object();
}

// The record from its object (or array) form, starting from a default record; `record`
// names it in errors ("struct StencilSpec").
template <class T, std::size_t N>
bool read_fields(JsonReader& r, JsonRef n, std::string_view record,
                 const RecordField<T> (&fields)[N], T& x) {
  x = T{};
  return read_record(r, n, record, fields,
                     [&](std::size_t i, JsonRef v) { return fields[i].read(r, v, x); });
}

}  // namespace kv
