#include "core/gerber/image_transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The outline of the object under the affine map, as region contours (each outline with its
// holes as one contour).
std::vector<Ring> mapped_contours(PolygonSet rings, const Affine& map) {
  const bool flips = map.m00 * map.m11 - map.m01 * map.m10 < 0.0;
  for (Ring& r : rings) {
    for (Point& p : r) p = map(p);
    if (flips) std::reverse(r.begin(), r.end());
  }
  std::vector<Ring> contours;
  // The outline of one ring comes simple out of the polygon library (or is a simple
  // standard shape), and an affine map keeps it so.
  if (rings.size() == 1) {
    if (rings.front().size() >= 3) contours.push_back(std::move(rings.front()));
    return contours;
  }
  for (const Shape& shape : simplify_shapes(rings)) {
    if (shape.empty() || shape.front().size() < 3) continue;
    std::vector<const Ring*> holes;
    for (std::size_t i = 1; i < shape.size(); ++i) holes.push_back(&shape[i]);
    contours.push_back(keyhole(shape.front(), holes));
  }
  return contours;
}

GerberObject mapped_region(const GerberObject& obj, std::vector<Ring> contours) {
  GerberObject out;
  out.attributes = obj.attributes;
  out.source_line = obj.source_line;
  out.polarity = obj.polarity;
  Region region;
  region.contours = std::move(contours);
  out.kind = std::move(region);
  out.bbox = object_bbox(out);
  return out;
}

std::vector<Ring> moved(std::vector<Ring> contours, Point by) {
  for (Ring& r : contours)
    for (Point& p : r) p = {p.x + by.x, p.y + by.y};
  return contours;
}

// The outline of a convex counter-clockwise ring swept along `d`: the edges that face the
// sweep are moved by it, and two edges along it join the moved part to the rest.
Ring swept(const Ring& pen, Point d, Point at) {
  const std::size_t n = pen.size();
  const auto faces = [&](std::size_t i) {
    const Point a = pen[i], b = pen[(i + 1) % n];
    return (b.y - a.y) * d.x - (b.x - a.x) * d.y > 0.0;
  };
  Ring out;
  out.reserve(n + 2);
  bool before = faces(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const bool after = faces(i);
    const Point p{pen[i].x + at.x, pen[i].y + at.y};
    const Point q{p.x + d.x, p.y + d.y};
    if (!before && after) {
      out.push_back(p);
      out.push_back(q);
    } else if (before && !after) {
      out.push_back(q);
      out.push_back(p);
    } else {
      out.push_back(before ? q : p);
    }
    before = after;
  }
  return out;
}

// The regions a non-uniform map makes of the objects. A flash's outline is mapped once per
// aperture and placement, at the origin, and moved to each flash; a straight draw is its
// aperture's mapped outline swept along the mapped segment. Other objects are mapped one by
// one.
class RegionMapper {
 public:
  explicit RegionMapper(const Affine& map) : map_(map), linear_(map) {
    linear_.tx = linear_.ty = 0.0;
  }

  GerberObject operator()(const GerberObject& obj) {
    if (const auto* f = std::get_if<Flash>(&obj.kind); f && f->aperture) {
      const FlashKey key{f->aperture.get(), f->rotation, f->scale, f->mirror};
      auto it = flashes_.find(key);
      if (it == flashes_.end()) {
        GerberObject at_origin;
        Flash o = *f;
        o.x = o.y = 0.0;
        at_origin.kind = o;
        it = flashes_.emplace(key, mapped_contours(object_polygons(at_origin), linear_)).first;
      }
      return mapped_region(obj, moved(it->second, map_(Point{f->x, f->y})));
    }
    if (const auto* d = std::get_if<Draw>(&obj.kind);
        d && d->aperture && d->path.size() == 2 && !d->is_arc) {
      if (const Ring* pen = mapped_pen(*d->aperture)) {
        const Point a = map_(d->path[0]);
        const Point b = map_(d->path[1]);
        return mapped_region(obj, {swept(*pen, {b.x - a.x, b.y - a.y}, a)});
      }
    }
    if (const auto* d = std::get_if<Draw>(&obj.kind); d && d->aperture && d->path.size() > 2) {
      return mapped_region(obj, mapped_path(obj, *d));
    }
    return mapped_region(obj, mapped_contours(object_polygons(obj), map_));
  }

 private:
  struct FlashKey {
    const GerberAperture* aperture;
    double rotation;
    double scale;
    Mirror mirror;
    bool operator==(const FlashKey&) const = default;
  };
  struct FlashKeyHash {
    std::size_t operator()(const FlashKey& k) const {
      std::size_t h = std::hash<const void*>()(k.aperture);
      h ^= std::hash<double>()(k.rotation) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      h ^= std::hash<double>()(k.scale) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h ^ static_cast<std::size_t>(k.mirror);
    }
  };

  // The mapped outline a draw's aperture strokes with (a circle, or the rectangle), convex and
  // counter-clockwise, or none when a draw of this aperture is stroked otherwise.
  const Ring* mapped_pen(const GerberAperture& a) {
    auto it = pens_.find(&a);
    if (it == pens_.end()) {
      // As the draw is stroked: a rectangle as itself, any other aperture as a circle.
      Ring pen;
      if (a.shape == ApertureShape::Rectangle && !a.circle_diameter) {
        const double w = a.size_x / 2.0, h = a.size_y / 2.0;
        if (w > 0.0 && h > 0.0) pen = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
      } else {
        const double d = a.circle_diameter ? *a.circle_diameter : std::max(a.size_x, a.size_y);
        if (d > 0.0) pen = circle_polygon(0.0, 0.0, d);
      }
      for (Point& p : pen) p = linear_(p);
      if (ring_signed_area(pen) < 0.0) std::reverse(pen.begin(), pen.end());
      it = pens_.emplace(&a, std::move(pen)).first;
    }
    return it->second.size() >= 3 ? &it->second : nullptr;
  }

  // A drawn path (an arc, mostly) is stroked at the origin once per aperture and shape: the
  // copies of a block or of a step and repeat differ only in where they lie. The shape is
  // its points relative to the first, on the polygon library's grid.
  struct PathKey {
    const GerberAperture* aperture;
    std::vector<std::int64_t> steps;
    bool operator==(const PathKey&) const = default;
  };
  struct PathKeyHash {
    std::size_t operator()(const PathKey& k) const {
      std::size_t h = std::hash<const void*>()(k.aperture);
      for (const std::int64_t v : k.steps) h = h * 0x100000001b3ULL ^ static_cast<std::size_t>(v);
      return h;
    }
  };
  // Points of the paths kept for their shape (a few megabytes).
  static constexpr std::size_t kMaxKeptPathPoints = 1'000'000;

  std::vector<Ring> mapped_path(const GerberObject& obj, const Draw& d) {
    const Point o = d.path[0];
    PathKey key{d.aperture.get(), {}};
    key.steps.reserve(2 * (d.path.size() - 1));
    for (std::size_t i = 1; i < d.path.size(); ++i) {
      key.steps.push_back(std::llround((d.path[i].x - o.x) * kGridStepsPerMm));
      key.steps.push_back(std::llround((d.path[i].y - o.y) * kGridStepsPerMm));
    }
    auto it = paths_.find(key);
    if (it == paths_.end()) {
      GerberObject at_origin = obj;
      Draw& moved_draw = std::get<Draw>(at_origin.kind);
      for (Point& p : moved_draw.path) p = {p.x - o.x, p.y - o.y};
      std::vector<Ring> contours = mapped_contours(object_polygons(at_origin), linear_);
      if (kept_path_points_ + d.path.size() > kMaxKeptPathPoints) {
        return moved(std::move(contours), map_(o));
      }
      kept_path_points_ += d.path.size();
      it = paths_.emplace(std::move(key), std::move(contours)).first;
    }
    return moved(it->second, map_(o));
  }

  Affine map_;
  Affine linear_;
  std::unordered_map<PathKey, std::vector<Ring>, PathKeyHash> paths_;
  std::size_t kept_path_points_ = 0;
  std::unordered_map<FlashKey, std::vector<Ring>, FlashKeyHash> flashes_;
  std::unordered_map<const GerberAperture*, Ring> pens_;
};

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
  set_aperture_box(*out);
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
  RegionMapper mapped(map);
  for (GerberObject& o : objects) o = mapped(o);
}

}  // namespace kv
