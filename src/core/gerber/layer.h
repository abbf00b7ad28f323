#pragma once
// The records of one parsed Gerber RS-274X / X2 file. The interpreter is the only producer;
// afterwards a layer is read-only (apart from each object's once-only polygon cache) and
// shared between threads. Lengths are mm, angles degrees.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/gerber/draw_path.h"
#include "core/gerber/polygon_cache.h"

namespace kv {

enum class ZeroOmission : std::uint8_t { Leading = 0, Trailing = 1 };
enum class Notation : std::uint8_t { Absolute = 0, Incremental = 1 };
enum class Polarity : std::uint8_t { Dark = 0, Clear = 1 };
// A two-bit set: X = bit 0 (x negated), Y = bit 1 (y negated).
enum class Mirror : std::uint8_t { None = 0, X = 1, Y = 2, XY = 3 };
enum class ApertureShape : std::uint8_t {
  Circle = 0,
  Rectangle = 1,
  Obround = 2,
  Polygon = 3,
  RoundedRectangle = 4,
  Macro = 5,
  Block = 6,
};

// Attribute name (leading dot included) -> value (everything after the first comma).
using AttributeMap = std::map<std::string, std::string>;

struct FormatSpec {
  unsigned x_int_digits = 3;
  unsigned x_dec_digits = 6;
  unsigned y_int_digits = 3;
  unsigned y_dec_digits = 6;
  ZeroOmission zero_omission = ZeroOmission::Leading;
  Notation notation = Notation::Absolute;
  bool specified = false;
  friend bool operator==(const FormatSpec&, const FormatSpec&) = default;
};

struct GerberObject;

struct GerberAperture {
  std::uint32_t d_code = 0;
  ApertureShape shape = ApertureShape::Circle;
  double size_x = 0.0;
  double size_y = 0.0;
  std::optional<double> circle_diameter;
  std::optional<double> center_hole_diameter;
  std::optional<double> corner_radius;
  PolygonSet polygons;  // the aperture placed at the origin (the flash point)
  // The box of `polygons`, set by set_aperture_box once they are final; the empty box
  // (also for an aperture made without it) makes a flash's box walk the outline instead.
  BBox polygons_box;
  std::optional<std::vector<GerberObject>> block_objects;  // Block apertures only
  AttributeMap attributes;                                 // TA attributes at definition
};

using ApertureRef = std::shared_ptr<const GerberAperture>;
using AttributeRef = std::shared_ptr<const AttributeMap>;

struct Flash {
  double x = 0.0;
  double y = 0.0;
  ApertureRef aperture;
  double rotation = 0.0;  // LR in force, degrees
  double scale = 1.0;     // LS in force; 0 counts as 1
  Mirror mirror = Mirror::None;
};

struct Draw {
  DrawPath path;  // polyline, start point first; arcs already flattened
  ApertureRef aperture;
  bool is_arc = false;
};

struct Region {
  std::vector<Ring> contours;  // every contour has more than two points
};

using ObjectKind = std::variant<Flash, Draw, Region>;

struct GerberObject {
  ObjectKind kind;
  AttributeRef attributes;  // snapshot of the TO attributes; never null once made
  std::uint64_t source_line = 0;
  PolygonCache polygon_cache;
  BBox bbox;
  Polarity polarity = Polarity::Dark;
};

struct ApertureMacro {
  std::string name;
  std::vector<std::string> body;  // the AM statements as texts, in file order
  friend bool operator==(const ApertureMacro&, const ApertureMacro&) = default;
};

struct GerberLayer {
  std::string name;
  std::vector<GerberObject> objects;
  std::vector<std::string> comments;
  // The names the file gives itself in %IN and %LN commands, in file order, each once (at
  // most kMaxLayerNames: some tools write one LN per object group).
  std::vector<std::string> layer_names;
  std::vector<std::string> warnings;
  FormatSpec format;
  std::unordered_map<std::uint32_t, ApertureRef> apertures;
  std::unordered_map<std::string, ApertureMacro> macros;
  AttributeMap file_attributes;
  // The union of the objects' boxes, made by the reader once the file is read (the empty box
  // for a layer without objects, or one built without the reader: see layer_bbox).
  BBox bbox;
  bool inch = false;
  bool end_code_seen = false;
};

// The mirror, rotation (degrees) and scale (0 counts as 1) applied to an object before it
// is moved.
struct ObjectTransform {
  double rotation = 0.0;
  double scale = 1.0;
  Mirror mirror = Mirror::None;
  friend bool operator==(const ObjectTransform&, const ObjectTransform&) = default;
};

// Stores the box of the aperture's final outline (see GerberAperture::polygons_box).
inline void set_aperture_box(GerberAperture& a) { a.polygons_box = polygons_bbox(a.polygons); }

// The union of the valid object boxes.
inline BBox objects_bbox(const std::vector<GerberObject>& objects) {
  BBox b;
  for (const GerberObject& o : objects) bbox_add(b, o.bbox);
  return b;
}

// The layer's box: the one the reader stored, or (for a layer built without the reader) the
// union of its objects' boxes.
inline BBox layer_bbox(const GerberLayer& layer) {
  if (bbox_valid(layer.bbox) || layer.objects.empty()) return layer.bbox;
  return objects_bbox(layer.objects);
}

inline constexpr std::size_t kMaxLayerNames = 64;

}  // namespace kv
