#include "rules/templates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/geometry/kernel.h"

namespace kv {
namespace {

struct TemplateText {
  std::string_view label;
  std::string_view description;
};

constexpr std::array<TemplateText, kTemplateCount> kTexts = {{
    {"防锡珠 V凹", "片式元件(0402/0603/0805)内侧 V 形内凹，减少锡珠"},
    {"领结形", "双侧对称 V 形内凹（领结形），适用于阻容防锡珠与锡量控制"},
    {"U 形开口", "单侧 U 形方槽内凹，避让元件本体或焊盘边缘过孔"},
    {"拱形", "单端圆弧拱形，改善细间距脱模与防锡珠"},
    {"D 形", "半圆+平边 D 形，LED/电容防偏移"},
    {"圆角矩形", "四角圆角过渡，减少锡膏卡角，提升下锡率"},
    {"倒角矩形", "四角 45° 倒角，兼顾锡量与脱模"},
    {"菱形", "菱形开口，适合测试点或防相邻桥连"},
    {"圆形", "转换为标准圆形开口（BGA/圆盘）"},
    {"腰圆形", "转换为腰圆形开口（QFP/SOP 引脚）"},
    {"田字阵列", "按行列切分田字格（QFN/PowerPAD 散热焊盘）"},
    {"斜格栅", "45° 斜条格栅分割，降低大焊盘空洞率"},
    {"窗框避孔", "四周开窗、中心避让过孔的环形开口"},
    {"双孔分割", "沿主方向一分为二，防止大焊盘锡珠与偏移"},
    {"偏心圆", "按方向偏移的圆形开口，避开焊盘偏心过孔"},
    {"防立碑", "外侧微扩、内侧收窄的防立碑梯形开口"},
    {"单侧切角", "单侧双切角（反本垒板/外切角六边形），阻容内侧防锡珠最常用；宽%调至 0 为五边形"},
    {"单角斜切", "单角斜切，避让紧邻焊盘的单个过孔或相邻元件角"},
    {"C 形避孔", "单侧圆弧 C 形凹口，避让焊盘侧边过孔且脱模顺滑"},
    {"H 形开口", "双侧对称方形内凹（H 形/工字形），适用于大阻容与电感防锡珠"},
}};

constexpr double kOvershoot = 0.01;  // cut shapes that reach an edge pass it by this much

// max(lo, min(v, hi)): a NaN gives lo, and lo wins when the range is empty.
double clamp_to(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

bool directional(ApertureTemplate t) {
  const auto id = static_cast<int>(t);
  return id < 5 || id > 12;
}

// The local frame of a template on a pad: sizes after size_pct and the placement angle.
struct Frame {
  double W = 0.0, H = 0.0;  // local extents along x (the direction) and y
  double angle = 0.0;       // placement angle in degrees
};

Frame frame_of(const PadRecord& pad, ApertureTemplate t, const TemplateParams& p) {
  double first = pad.width;
  double second = pad.height;
  double angle = pad.rotation_deg;
  if (directional(t)) {
    if (p.direction == TemplateDirection::Up || p.direction == TemplateDirection::Down)
      std::swap(first, second);
    angle += direction_angle_deg(p.direction);
  }
  const double s = clamp_to(p.size_pct / 100.0, 0.2, 2.0);
  return {std::max(first * s, 0.05), std::max(second * s, 0.05), angle};
}

Ring rect_from(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The rings of one template about the origin of its local frame, before the clean-up.
PolygonSet local_shape(ApertureTemplate t, const TemplateParams& p, double W, double H) {
  const double d = clamp_to(p.depth_pct / 100.0, 0.05, 0.85);
  const double k = clamp_to(p.width_pct / 100.0, 0.2, 1.0);
  const double q = p.width_pct / 100.0;
  const double m = std::min(W, H);
  auto D = [&](double hi) { return clamp_to(p.depth_mm, 0.02, hi); };
  auto B = [&](double hi) { return clamp_to(p.width_mm / 2.0, 0.02, hi); };
  const double hw = W / 2.0;
  const double hh = H / 2.0;
  const PolygonSet R = {rect_from(-hw, -hh, hw, hh)};
  // Depth of a cut into the front edge (V, U and C notches, chamfers).
  const double L = p.depth_in_mm ? D(0.85 * W) : d * W;
  constexpr double pi = std::numbers::pi;

  switch (t) {
    case ApertureTemplate::VNotch: {
      const double M = p.width_in_mm ? B(hh) : k * hh;
      return subtract_polygons(R, {{{hw + kOvershoot, -M}, {hw + kOvershoot, M}, {hw - L, 0.0}}});
    }
    case ApertureTemplate::BowTie: {
      const double Y = p.depth_in_mm ? D(0.42 * H) : H * d / 2.0;
      const double w = p.width_in_mm ? B(hw) : k * hw;
      return subtract_polygons(R,
                               {{{-w, hh + kOvershoot}, {w, hh + kOvershoot}, {0.0, hh - Y}},
                                {{-w, -hh - kOvershoot}, {0.0, -hh + Y}, {w, -hh - kOvershoot}}});
    }
    case ApertureTemplate::UNotch: {
      const double M = p.width_in_mm ? B(0.95 * hh) : 0.75 * k * hh;
      return subtract_polygons(R, {rect_from(hw - L, -M, hw + kOvershoot, M)});
    }
    case ApertureTemplate::Arch: {
      const double rx = std::min(hh, 0.48 * W);
      Ring r = {{-hw, -hh}};
      for (int j = 0; j <= 16; ++j) {
        const double a = -pi / 2.0 + j * pi / 16.0;
        r.push_back({rx * std::cos(a) + hw - rx, hh * std::sin(a)});
      }
      r.push_back({-hw, hh});
      return {r};
    }
    case ApertureTemplate::DShape: {
      const double r = std::min(hw, hh);
      const double c = p.depth_in_mm ? std::min(0.4 * r, std::max(-0.9 * r, p.depth_mm - r))
                                     : -r * (1.0 - std::min(0.7, std::max(0.1, d)));
      return subtract_polygons(
          {circle_polygon(0.0, 0.0, 2.0 * r)},
          {{{c, -r - 0.1}, {-r - 0.1, -r - 0.1}, {-r - 0.1, r + 0.1}, {c, r + 0.1}}});
    }
    case ApertureTemplate::RoundedRect:
      return {rounded_rect_ring(0.0, 0.0, W, H, std::max(0.01, std::min(p.corner_mm, 0.45 * m)))};
    case ApertureTemplate::ChamferedRect: {
      const double c = std::max(0.01, std::min(p.corner_mm, 0.42 * m));
      return {{{c - hw, -hh},
               {hw - c, -hh},
               {hw, c - hh},
               {hw, hh - c},
               {hw - c, hh},
               {c - hw, hh},
               {-hw, hh - c},
               {-hw, c - hh}}};
    }
    case ApertureTemplate::Diamond:
      return {{{0.0, -hh}, {hw, 0.0}, {0.0, hh}, {-hw, 0.0}}};
    case ApertureTemplate::CircleOpening:
      return {circle_polygon(0.0, 0.0, m)};
    case ApertureTemplate::ObroundOpening:
      return {obround_ring(0.0, 0.0, W, H)};
    case ApertureTemplate::GridArray: {
      const unsigned C = std::clamp(p.columns, 1u, 8u);
      const unsigned Rw = std::clamp(p.rows, 1u, 8u);
      const double g = clamp_to(p.gap_mm, 0.05, 0.4 * m);
      const double cw = std::max((W - g * (C - 1)) / C, 0.05);
      const double ch = std::max((H - g * (Rw - 1)) / Rw, 0.05);
      const double rho = std::min(0.4 * p.corner_mm, 0.25 * std::min(cw, ch));
      PolygonSet cells;
      for (unsigned i = 0; i < C; ++i) {
        for (unsigned j = 0; j < Rw; ++j) {
          const double cx = i * (cw + g) + cw / 2.0 - hw;
          const double cy = j * (ch + g) + ch / 2.0 - hh;
          cells.push_back(rho > 0.01 ? rounded_rect_ring(cx, cy, cw, ch, rho)
                                     : rect_ring(cx, cy, cw, ch));
        }
      }
      return cells;
    }
    case ApertureTemplate::DiagonalGrating: {
      const unsigned N = std::clamp(p.columns, 1u, 8u);
      const double b = std::min(0.35 * m, std::max(p.gap_mm, 0.05));
      const double delta = std::hypot(W, H);
      const double u0 = -0.7 * delta;
      const double u1 = 0.7 * delta;
      // (u, v) = ((x + y)/√2, (y − x)/√2), so x = (u − v)/√2 and y = (u + v)/√2.
      auto xy = [](double u, double v) {
        return Point{(u - v) / std::numbers::sqrt2, (u + v) / std::numbers::sqrt2};
      };
      PolygonSet bars;
      for (unsigned n = 1; n <= N; ++n) {
        const double z = delta * n / (N + 1) - delta / 2.0;
        bars.push_back(
            {xy(u0, z - b / 2), xy(u1, z - b / 2), xy(u1, z + b / 2), xy(u0, z + b / 2)});
      }
      return subtract_polygons(R, bars);
    }
    case ApertureTemplate::WindowFrame: {
      double iw = 0.0;
      double ih = 0.0;
      if (p.depth_in_mm) {
        const double e = std::max(0.04, p.depth_mm);
        iw = std::min(0.85 * W, e);
        ih = std::min(0.85 * H, e);
      } else {
        const double f = clamp_to(d, 0.2, 0.75);
        iw = W * f;
        ih = H * f;
      }
      return subtract_polygons(R, {rect_ring(0.0, 0.0, iw, ih)});
    }
    case ApertureTemplate::SplitInTwo: {
      const double g = std::min(0.45 * W, std::max(p.gap_mm, 0.05));
      const double half_piece = std::max((W - g) / 2.0, 0.05) / 2.0;
      const double cx = g / 2.0 + half_piece;
      return {rect_ring(-cx, 0.0, 2.0 * half_piece, H), rect_ring(cx, 0.0, 2.0 * half_piece, H)};
    }
    case ApertureTemplate::EccentricCircle: {
      const double phi = p.width_in_mm ? std::min(0.98 * m, std::max(0.05, p.width_mm))
                                       : m * clamp_to(p.width_pct / 100.0, 0.4, 0.95);
      const double o = std::max(0.0, hw - phi / 2.0);
      const double e =
          p.depth_in_mm ? std::min(o, std::max(0.0, p.depth_mm)) : std::max(0.1, d) * o;
      return {circle_polygon(-e, 0.0, phi)};
    }
    case ApertureTemplate::AntiTombstone: {
      const double xb = -hw * std::min(1.0 + 0.15 * d, 1.2);
      const double z = p.depth_in_mm
                           ? std::min(0.98 * hh, std::max(0.35 * hh, hh - p.depth_mm / 2.0))
                           : hh * std::min(0.95, std::max(0.45, 1.0 - 0.45 * d));
      return {{{xb, -hh}, {hw, -z}, {hw, z}, {xb, hh}}};
    }
    case ApertureTemplate::DoubleChamfer: {
      const double y = p.width_in_mm ? std::min(0.95 * hh, std::max(0.0, p.width_mm / 2.0))
                                     : hh * std::min(0.95, std::max(0.0, q));
      if (y <= 1e-4) return {{{-hw, -hh}, {hw - L, -hh}, {hw, 0.0}, {hw - L, hh}, {-hw, hh}}};
      return {{{-hw, -hh}, {hw - L, -hh}, {hw, -y}, {hw, y}, {hw - L, hh}, {-hw, hh}}};
    }
    case ApertureTemplate::CornerChamfer: {
      const double v = p.width_in_mm ? clamp_to(p.width_mm, 0.02, 0.85 * H)
                                     : H * std::min(0.85, std::max(0.1, q));
      return {{{-hw, -hh}, {hw, -hh}, {hw, hh - v}, {hw - L, hh}, {-hw, hh}}};
    }
    case ApertureTemplate::CNotch: {
      const double M = p.width_in_mm ? B(0.92 * hh) : 0.72 * k * hh;
      Ring notch = {{hw + kOvershoot, -M}};
      for (int i = 0; i <= 24; ++i) {
        const double a = -pi / 2.0 - i * pi / 24.0;
        notch.push_back({hw + L * std::cos(a), M * std::sin(a)});
      }
      notch.push_back({hw + kOvershoot, M});
      return subtract_polygons(R, {notch});
    }
    case ApertureTemplate::HNotch: {
      const double Y = p.depth_in_mm ? D(0.42 * H) : 0.48 * d * H;
      const double w = p.width_in_mm ? B(0.9 * hw) : 0.65 * k * hw;
      return subtract_polygons(R, {rect_from(-w, hh - Y, w, hh + kOvershoot),
                                   rect_from(-w, -hh - kOvershoot, w, -hh + Y)});
    }
  }
  return R;
}

// Why a pad is too small for a template, or nothing when it fits.
std::optional<std::string> too_small(const Frame& f, ApertureTemplate t, const TemplateParams& p) {
  const double m = std::min(f.W, f.H);
  bool small = false;
  switch (t) {
    case ApertureTemplate::GridArray:
      small = 0.4 * m < 0.05;
      break;
    case ApertureTemplate::DiagonalGrating:
      small = 0.35 * m < 0.05;
      break;
    case ApertureTemplate::SplitInTwo:
      small = 0.45 * f.W < 0.05;
      break;
    case ApertureTemplate::EccentricCircle:
      small = p.width_in_mm && 0.98 * m < 0.05;
      break;
    default:
      break;
  }
  if (!small) return std::nullopt;
  return fmt::format("焊盘太小，无法套用模板「{}」", template_label(t));
}

}  // namespace

const std::array<ApertureTemplate, kTemplateCount>& all_templates() {
  static const std::array<ApertureTemplate, kTemplateCount> all = [] {
    std::array<ApertureTemplate, kTemplateCount> a{};
    for (std::size_t i = 0; i < kTemplateCount; ++i) a[i] = static_cast<ApertureTemplate>(i);
    return a;
  }();
  return all;
}

std::optional<ApertureTemplate> template_from_id(std::uint8_t id) {
  if (id >= kTemplateCount) return std::nullopt;
  return static_cast<ApertureTemplate>(id);
}

std::string_view template_label(ApertureTemplate t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kTemplateCount ? kTexts[i].label : std::string_view{};
}

std::string_view template_description(ApertureTemplate t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kTemplateCount ? kTexts[i].description : std::string_view{};
}

std::string_view direction_label(TemplateDirection d) {
  switch (d) {
    case TemplateDirection::Left:
      return "←";
    case TemplateDirection::Right:
      return "→";
    case TemplateDirection::Up:
      return "↑";
    case TemplateDirection::Down:
      return "↓";
  }
  return "";
}

double direction_angle_deg(TemplateDirection d) {
  switch (d) {
    case TemplateDirection::Left:
      return 180.0;
    case TemplateDirection::Right:
      return 0.0;
    case TemplateDirection::Up:
      return 90.0;
    case TemplateDirection::Down:
      return 270.0;
  }
  return 0.0;
}

TemplateParams template_preview_params(ApertureTemplate t) {
  TemplateParams p;
  if (t == ApertureTemplate::DoubleChamfer) p.width_pct = 36.0;
  if (t == ApertureTemplate::CornerChamfer) p.width_pct = 42.0;
  return p;
}

PolygonSet build_template_shape(const PadRecord& pad, ApertureTemplate t,
                                const TemplateParams& params) {
  const Frame f = frame_of(pad, t, params);
  PolygonSet rings = local_shape(t, params, f.W, f.H);
  const bool separate_pieces =
      t == ApertureTemplate::GridArray || t == ApertureTemplate::SplitInTwo;
  if (rings.size() < 2 || !separate_pieces) rings = union_polygons(rings, {});
  return place_at_pad(rings, f.angle, pad.center);
}

kv::expected<PolygonSet, std::string> try_build_template_shape(const PadRecord& pad,
                                                               ApertureTemplate t,
                                                               const TemplateParams& params) {
  if (auto why = too_small(frame_of(pad, t, params), t, params)) return kv::unexpected(*why);
  return build_template_shape(pad, t, params);
}

std::vector<RingF> template_preview(ApertureTemplate t) {
  PadRecord sample;
  sample.outline = {{-1.0, -0.7}, {1.0, -0.7}, {1.0, 0.7}, {-1.0, 0.7}};
  sample.width = 2.0;
  sample.height = 1.4;
  sample.rotation_deg = 0.0;
  sample.center = {0.0, 0.0};
  sample.area = 2.8;
  sample.perimeter = 6.8;
  std::vector<RingF> out;
  for (const Ring& r : build_template_shape(sample, t, template_preview_params(t))) {
    RingF rf;
    rf.reserve(r.size());
    for (const Point& pt : r)
      rf.push_back({static_cast<float>(pt.x / 1.15), static_cast<float>(pt.y / 1.15)});
    out.push_back(std::move(rf));
  }
  return out;
}

PolygonSet place_at_pad(const PolygonSet& rings, double angle_deg, Point centre) {
  const bool turn = !(std::fabs(angle_deg) < 1e-9);
  const double rad = angle_deg * std::numbers::pi / 180.0;
  const double c = turn ? std::cos(rad) : 1.0;
  const double s = turn ? std::sin(rad) : 0.0;
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    Ring o;
    o.reserve(r.size());
    for (const Point& p : r) {
      const Point q = turn ? Point{c * p.x - s * p.y, s * p.x + c * p.y} : p;
      o.push_back({q.x + centre.x, q.y + centre.y});
    }
    out.push_back(std::move(o));
  }
  return out;
}

Ring rounded_rect_ring(double cx, double cy, double w, double h, double r) {
  const double rho = std::max(1e-4, std::min({0.95 * h / 2.0, r, 0.95 * w / 2.0}));
  const double a = w / 2.0 - rho;
  const double b = h / 2.0 - rho;
  const std::array<Point, 4> corners = {
      {{cx + a, cy - b}, {cx + a, cy + b}, {cx - a, cy + b}, {cx - a, cy - b}}};
  Ring out;
  out.reserve(24);
  for (int k = 0; k < 4; ++k) {
    const double start = -90.0 + 90.0 * k;
    for (int i = 0; i <= 5; ++i) {
      const double ang = (start + 90.0 * i / 5.0) * std::numbers::pi / 180.0;
      out.push_back({corners[k].x + rho * std::cos(ang), corners[k].y + rho * std::sin(ang)});
    }
  }
  return out;
}

}  // namespace kv
