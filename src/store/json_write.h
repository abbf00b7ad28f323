#pragma once
// The writer of the data-directory documents: UTF-8, two spaces of indentation per level,
// every member and element on its own line, "key": value, "{}" and "[]" for empty
// containers, no line break after the top-level value.
//
// A number that is not finite cannot be written (a document holding one could not be read
// back): the writer then records an error naming the value's place in the document, and the
// caller refuses the save.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "platform/expected.h"

namespace kv {

class JsonWriter {
 public:
  JsonWriter() { out_.reserve(256); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void string(std::string_view s);  // ill-formed UTF-8 is written as U+FFFD
  void boolean(bool b);
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void number(double v);                          // non-finite: error
  void optional_number(std::optional<double> v);  // empty or non-finite: null
  void null();

  // Convenience: key followed by value.
  template <class V>
  void field(std::string_view k, const V& v);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The document text, or the error.
  kv::expected<std::string, std::string> finish() &&;
  std::string& text() { return out_; }

 private:
  struct Frame {
    bool object = false;
    bool empty = true;
    std::string key;        // current member (objects)
    std::size_t index = 0;  // next element (arrays)
  };
  void before_value();
  void quote(std::string_view s);
  void open(bool object, char bracket);
  void close(char bracket);
  std::string place() const;

  std::string out_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
  std::string error_;
};

template <class V>
void JsonWriter::field(std::string_view k, const V& v) {
  key(k);
  if constexpr (std::is_same_v<V, bool>) {
    boolean(v);
  } else if constexpr (std::is_same_v<V, double>) {
    number(v);
  } else if constexpr (std::is_same_v<V, std::optional<double>>) {
    optional_number(v);
  } else if constexpr (std::is_integral_v<V>) {
    integer(static_cast<std::int64_t>(v));
  } else {
    string(std::string_view(v));
  }
}

// Geometry: a point as [x, y], a ring as an array of points, a set as an array of rings.
void write_point(JsonWriter& w, Point p);
void write_ring(JsonWriter& w, const Ring& r);
void write_polygon_set(JsonWriter& w, const PolygonSet& s);

}  // namespace kv
