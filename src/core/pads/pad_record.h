#pragma once
// One pad: the unit every aperture, rule decision, finding, glue dot and comparison row
// refers to, by its side and id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"

namespace kv {

enum class PadShape : std::uint8_t {
  Circle = 0,
  Rectangle = 1,
  RoundedRectangle = 2,
  Obround = 3,
  Polygon = 4,
  Custom = 5,
};

enum class PadSource : std::uint8_t {
  Flash = 0,
  MergedFlash = 1,
  Region = 2,
  Draw = 3,
  Composite = 4,
};

struct PadRecord {
  Ring outline;                          // outer contour, counter-clockwise
  PolygonSet holes;                      // inner contours, clockwise
  std::optional<std::string> component;  // X2 .C
  std::optional<std::string> pin;        // X2 .P
  std::optional<std::string> net;        // X2 .N
  Point center;
  double width = 0.0;   // along the pad frame's x axis
  double height = 0.0;  // along the pad frame's y axis
  double rotation_deg = 0.0;
  double area = 0.0;
  double perimeter = 0.0;
  ApertureRef aperture;  // shared with the layer
  std::optional<double> corner_radius;
  std::uint64_t object_count = 0;
  std::uint32_t id = 0;  // 1..n within one side
  LayerSide side = LayerSide::Top;
  PadSource source = PadSource::Composite;
  PadShape shape = PadShape::Custom;
  friend bool operator==(const PadRecord&, const PadRecord&) = default;  // the aperture by identity
};

// Display (and stored) names: the variant names.
std::string_view pad_shape_name(PadShape s);
std::string_view pad_source_name(PadSource s);
// Exact, case-sensitive match of one of the six names.
std::optional<PadShape> pad_shape_from_name(std::string_view name);

// An independent copy: rings and texts copied, the aperture shared.
PadRecord clone_pad_record(const PadRecord& pad);

}  // namespace kv
