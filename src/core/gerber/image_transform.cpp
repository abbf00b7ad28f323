#include "core/gerber/image_transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "core/gerber/parse_state.h"
#include "core/gerber/parser.h"
#include "core/gerber/text_cut.h"

namespace kv {

namespace {

constexpr std::size_t kQuoteBytes = 60;

// "A<number>B<number>", either part optional, in this order.
struct AxisPair {
  std::optional<double> a;
  std::optional<double> b;
};

std::optional<AxisPair> read_axis_pair(std::string_view arg) {
  AxisPair out;
  const std::size_t b_at = arg.find('B');
  std::string_view a_text = arg.substr(0, b_at);
  if (!a_text.empty()) {
    if (a_text.front() != 'A') return std::nullopt;
    out.a = parse_decimal(a_text.substr(1));
    if (!out.a) return std::nullopt;
  }
  if (b_at != std::string_view::npos) {
    out.b = parse_decimal(arg.substr(b_at + 1));
    if (!out.b) return std::nullopt;
  }
  if (!out.a && !out.b) return std::nullopt;
  return out;
}

// The 2×2 linear part and the move of the whole transform, in mm.
struct Affine {
  double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
  double tx = 0.0, ty = 0.0;
  Point operator()(Point p) const {
    return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty};
  }
};

Point turn(Point p, int quarter_turns) {
  switch (quarter_turns & 3) {
    case 1:
      return {-p.y, p.x};
    case 2:
      return {-p.x, -p.y};
    case 3:
      return {p.y, -p.x};
    default:
      return p;
  }
}

// One outline with its holes as one contour: every hole is entered from the outline's first
// point and left the same way. The bridges are run once each way, so they add no area under
// either fill rule.
Ring keyhole(const Ring& outer, const std::vector<const Ring*>& holes) {
  Ring out;
  if (outer.empty()) return out;
  out.push_back(outer.front());
  for (const Ring* h : holes) {
    if (h->empty()) continue;
    out.insert(out.end(), h->begin(), h->end());
    out.push_back(h->front());
    out.push_back(outer.front());
  }
  out.insert(out.end(), outer.begin() + 1, outer.end());
  return out;
}

// The object as a region of its outline under the affine map.
GerberObject as_mapped_region(const GerberObject& obj, const Affine& map) {
  PolygonSet rings = object_polygons(obj);
  const bool flips = map.m00 * map.m11 - map.m01 * map.m10 < 0.0;
  for (Ring& r : rings) {
    for (Point& p : r) p = map(p);
    if (flips) std::reverse(r.begin(), r.end());
  }
  Region region;
  for (const Shape& shape : simplify_shapes(rings)) {
    if (shape.empty() || shape.front().size() < 3) continue;
    std::vector<const Ring*> holes;
    for (std::size_t i = 1; i < shape.size(); ++i) holes.push_back(&shape[i]);
    region.contours.push_back(keyhole(shape.front(), holes));
  }
  GerberObject out;
  out.attributes = obj.attributes;
  out.source_line = obj.source_line;
  out.polarity = obj.polarity;
  out.kind = std::move(region);
  out.bbox = object_bbox(out);
  return out;
}

// The aperture under the linear part of a similarity: sizes scaled by its magnitude (and
// swapped by an odd turn), outline mapped.
ApertureRef similar_aperture(const GerberAperture& a, const ObjectTransform& t, bool swap) {
  auto out = std::make_shared<GerberAperture>(a);
  const double s = std::fabs(t.scale);
  out->size_x = (swap ? a.size_y : a.size_x) * s;
  out->size_y = (swap ? a.size_x : a.size_y) * s;
  if (out->circle_diameter) *out->circle_diameter *= s;
  if (out->center_hole_diameter) *out->center_hole_diameter *= s;
  if (out->corner_radius) *out->corner_radius *= s;
  GerberObject at_origin;
  Flash f;
  f.aperture = std::make_shared<GerberAperture>(a);
  at_origin.kind = f;
  out->polygons = object_polygons(transform_object(at_origin, t, 0.0, 0.0));
  return out;
}

}  // namespace

bool image_transform_is_identity(const ImageTransform& t) {
  return !t.mirror_a && !t.mirror_b && t.offset_a == 0.0 && t.offset_b == 0.0 && t.scale_a == 1.0 &&
         t.scale_b == 1.0 && t.quarter_turns == 0;
}

void read_image_parameter(GerberParseState& st, std::string_view piece) {
  const std::string_view code = piece.substr(0, 2);
  const std::string_view arg = piece.substr(2);
  ImageTransform& t = st.image_transform;
  bool ok = true;
  if (code == "IR") {
    const auto deg = parse_decimal(arg);
    const double q = deg ? *deg / 90.0 : 0.5;
    if (!deg || q != std::floor(q)) {
      push_parse_warning(
          st, fmt::format("图像旋转 {} 不是 90 度的整数倍，已忽略", utf8_cut(piece, kQuoteBytes)));
      return;
    }
    t.quarter_turns = static_cast<int>(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
  } else if (const auto pair = read_axis_pair(arg); !pair) {
    ok = false;
  } else if (code == "MI") {
    const auto bit = [](std::optional<double> v, bool old) -> std::optional<bool> {
      if (!v) return old;
      if (*v == 0.0) return false;
      if (*v == 1.0) return true;
      return std::nullopt;
    };
    const auto a = bit(pair->a, t.mirror_a);
    const auto b = bit(pair->b, t.mirror_b);
    ok = a && b;
    if (ok) {
      t.mirror_a = *a;
      t.mirror_b = *b;
    }
  } else if (code == "OF") {
    t.offset_a = pair->a.value_or(0.0);
    t.offset_b = pair->b.value_or(0.0);
  } else {  // SF
    const double a = pair->a.value_or(1.0);
    const double b = pair->b.value_or(1.0);
    ok = a != 0.0 && b != 0.0;
    if (ok) {
      t.scale_a = a;
      t.scale_b = b;
    }
  }
  if (!ok) {
    push_parse_warning(st,
                       fmt::format("无法读取图像参数 {}，已忽略", utf8_cut(piece, kQuoteBytes)));
    return;
  }
  // Written by many tools as the identity; only a command that changes the image is worth a
  // word to the user.
  const bool applies = code == "MI"   ? (t.mirror_a || t.mirror_b)
                       : code == "OF" ? (t.offset_a != 0.0 || t.offset_b != 0.0)
                       : code == "SF" ? (t.scale_a != 1.0 || t.scale_b != 1.0)
                                      : t.quarter_turns != 0;
  if (applies)
    push_parse_warning(
        st, fmt::format("已按图像参数 {} 变换整个图像（旧式命令）", utf8_cut(piece, kQuoteBytes)));
}

void apply_image_transform(GerberParseState& st) {
  const ImageTransform& t = st.image_transform;
  if (image_transform_is_identity(t)) return;
  const double unit = st.layer.inch ? 25.4 : 1.0;
  // p -> R·S·(M·p + O) = R·S·M·p + R·S·O.
  const Point move =
      turn({t.scale_a * t.offset_a * unit, t.scale_b * t.offset_b * unit}, t.quarter_turns);
  std::vector<GerberObject>& objects = st.layer.objects;
  if (t.scale_a == t.scale_b) {
    // A similarity: mirror, turn, scale and move, which keeps every object's kind.
    ObjectTransform ot;
    ot.mirror = static_cast<Mirror>((t.mirror_a ? 1u : 0u) | (t.mirror_b ? 2u : 0u));
    ot.rotation = 90.0 * t.quarter_turns;
    ot.scale = t.scale_a;
    // Draws keep their aperture, so the stroke's width must be scaled (and a rectangle's
    // sides swapped by an odd turn) in a copy of it, made once per aperture.
    std::unordered_map<const GerberAperture*, ApertureRef> stroke_apertures;
    const auto stroke_aperture = [&](const ApertureRef& a) -> ApertureRef {
      if (!a) return a;
      const bool swap = (t.quarter_turns & 1) && a->size_x != a->size_y;
      if (t.scale_a == 1.0 && !swap) return a;
      ApertureRef& mapped = stroke_apertures[a.get()];
      if (!mapped) mapped = similar_aperture(*a, ot, swap);
      return mapped;
    };
    for (GerberObject& o : objects) {
      o = transform_object(o, ot, move.x, move.y);
      if (auto* d = std::get_if<Draw>(&o.kind)) {
        d->aperture = stroke_aperture(d->aperture);
        o.bbox = object_bbox(o);
      }
    }
    return;
  }
  Affine map;
  const Point ex = turn({t.scale_a * (t.mirror_a ? -1.0 : 1.0), 0.0}, t.quarter_turns);
  const Point ey = turn({0.0, t.scale_b * (t.mirror_b ? -1.0 : 1.0)}, t.quarter_turns);
  map.m00 = ex.x;
  map.m10 = ex.y;
  map.m01 = ey.x;
  map.m11 = ey.y;
  map.tx = move.x;
  map.ty = move.y;
  push_parse_warning(st, "两轴缩放比例不同：图形按缩放后的轮廓改为区域");
  for (GerberObject& o : objects) o = as_mapped_region(o, map);
}

}  // namespace kv
