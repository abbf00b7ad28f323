/*
 * Turns the pads of one side into stencil apertures by applying the first matching rule to each. A
 * context is built first from all the pads, holding the pitch per group of like-sized pads, the
 * summed pad centres per component and the common shrink centre. Each pad is then handled on its
 * own against that context, which is only read, so the pads can run in parallel. The chosen action
 * shapes the opening, the shrink is applied last, and doubtful results carry a warning and a
 * review flag.
 */
#include "rules/rule_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "core/geometry/kernel.h"
#include "rules/pad_frame.h"
#include "rules/stencil.h"

namespace kv {

namespace {

// Larger groups get no pitch, which bounds the pair search; its cost can grow with the square of
// the group size when many centres share an x.
constexpr std::size_t kMaxPitchGroup = 2000;
// Centres closer than this count as coincident and do not define a pitch.
constexpr double kMinPitchDistance = 1e-4;

// Saturates and maps NaN to 0, because casting a double outside the integer's range is undefined.
std::int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // half away from zero
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

double long_side(const PadRecord& p) { return std::max(p.width, p.height); }
double short_side(const PadRecord& p) { return std::min(p.width, p.height); }

// Smallest distance above 1e-4 mm between two of the points; NaN when there is none. A sweep
// along x gives the same minimum as comparing every pair, without visiting most of them.
double smallest_spacing(std::vector<Point>& pts) {
  // Sorts the caller's points in place; the early exit below depends on this order.
  std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.x < b.x; });
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < pts.size(); ++a) {
    for (std::size_t b = a + 1; b < pts.size(); ++b) {
      const double dx = pts[b].x - pts[a].x;
      // A distance is never less than its x gap, and that gap only grows along the sorted list, so
      // no later b can beat best.
      if (dx >= best) break;
      const double dy = pts[b].y - pts[a].y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > kMinPitchDistance && d < best) best = d;
    }
  }
  return std::isfinite(best) ? best : std::numeric_limits<double>::quiet_NaN();
}

bool rule_admits(const ApertureRule& r, const PadRecord& pad, std::optional<double> pitch) {
  // A missing or empty shape list admits every shape; likewise a limit that is not set is not
  // tested, and the limits that are set are inclusive.
  if (r.shapes && !r.shapes->empty() &&
      std::find(r.shapes->begin(), r.shapes->end(), pad.shape) == r.shapes->end())
    return false;
  const double ls = long_side(pad);
  const double ss = short_side(pad);
  if (r.minLength && ls < *r.minLength) return false;
  if (r.maxLength && ls > *r.maxLength) return false;
  if (r.minWidth && *r.minWidth > ss) return false;
  if (r.maxWidth && ss > *r.maxWidth) return false;
  if (r.minArea && pad.area < *r.minArea) return false;
  if (r.maxArea && pad.area > *r.maxArea) return false;
  // A rule with a pitch limit rejects a pad whose pitch is unknown.
  if (r.maxPitch && !(pitch && *pitch <= *r.maxPitch)) return false;
  return true;
}

PolygonSet base_of(const PadRecord& pad) {
  PolygonSet base;
  base.reserve(1 + pad.holes.size());
  base.push_back(pad.outline);
  for (const Ring& h : pad.holes) base.push_back(h);
  return base;
}

// Why an action left nothing of a pad that had an opening.
std::string erased_warning(const ApertureRule& rule) {
  switch (rule.action) {
    case RuleAction::RoundCorners:
      return fmt::format("规则「{}」圆角 R{:.3f}mm 超过焊盘短边一半，开口被完全消除，请人工确认",
                         rule.id, rule.cornerRadius);
    // An inset has a negative offsetMm, so the message flips the sign: -0.2 is shown as 0.200.
    case RuleAction::Offset:
      return fmt::format("规则「{}」内缩 {:.3f}mm 过大，开口被完全消除，请人工确认", rule.id,
                         -rule.offsetMm);
    default:
      return fmt::format("规则「{}」({}) 使开口被完全消除，请人工确认", rule.id,
                         rule_action_name(rule.action));
  }
}

}  // namespace

PitchGroupKey pitch_group_key(const PadRecord& pad) {
  return {round_to_i32(long_side(pad) * 100.0), round_to_i32(short_side(pad) * 100.0), pad.shape};
}

std::size_t PitchGroupKeyHash::operator()(const PitchGroupKey& k) const noexcept {
  // Casting through unsigned types stops a negative value from filling the upper bits by sign
  // extension.
  std::uint64_t h = static_cast<std::uint32_t>(k.long_side);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.short_side);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint8_t>(k.shape);
  return static_cast<std::size_t>(h ^ (h >> 29));
}

RulePassContext build_rule_pass_context(std::span<const ApertureRule> rules,
                                        const std::vector<PadRecord>& pads,
                                        const StencilSpec& spec) {
  RulePassContext ctx;
  ctx.rules = rules;
  ctx.spec = spec;
  ctx.rule_based = spec.openMode == OpenMode::CompanyStandard;

  // Only rule matching and its actions use these tables, and without the company standard no rule
  // matches, so they stay empty.
  if (ctx.rule_based && !pads.empty()) {
    std::unordered_map<PitchGroupKey, std::vector<Point>, PitchGroupKeyHash> groups;
    for (const PadRecord& p : pads) groups[pitch_group_key(p)].push_back(p.center);
    // The groups move to a vector so that the parallel loop can address them by index. Each task
    // then touches only its own points and its own pitch slot.
    std::vector<std::pair<PitchGroupKey, std::vector<Point>>> list(
        std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
    std::vector<double> pitch(list.size(), std::numeric_limits<double>::quiet_NaN());
    tbb::parallel_for(std::size_t{0}, list.size(), [&](std::size_t g) {
      auto& pts = list[g].second;
      if (pts.size() >= 2 && pts.size() <= kMaxPitchGroup) pitch[g] = smallest_spacing(pts);
    });
    ctx.pitch.reserve(list.size());
    // Filled after the loop, on one thread, because inserting into the map concurrently would be a
    // data race.
    for (std::size_t g = 0; g < list.size(); ++g) ctx.pitch.emplace(list[g].first, pitch[g]);

    for (const PadRecord& p : pads) {
      if (!p.component) continue;
      ComponentCentre& c = ctx.components[*p.component];
      c.sum_x += p.center.x;
      c.sum_y += p.center.y;
      ++c.count;
    }
  }

  // Factors within 1e-9 of 1 count as no shrink and leave the coordinates untouched.
  ctx.shrink = std::abs(spec.shrinkX - 1.0) > 1e-9 || std::abs(spec.shrinkY - 1.0) > 1e-9;
  if (ctx.shrink) {
    // The centre comes from the outlines of all the pads, so every opening shrinks towards the
    // same point. Building the context from a subset of the pads would shift it.
    BBox box;
    for (const PadRecord& p : pads)
      for (Point q : p.outline) bbox_add(box, q);
    if (bbox_valid(box))
      ctx.shrink_centre = {(box.min_x + box.max_x) / 2.0, (box.min_y + box.max_y) / 2.0};
  }
  return ctx;
}

std::optional<double> pad_pitch(const RulePassContext& ctx, const PadRecord& pad) {
  const auto it = ctx.pitch.find(pitch_group_key(pad));
  // An absent group and a stored NaN both mean that no pitch is known.
  if (it == ctx.pitch.end() || std::isnan(it->second)) return std::nullopt;
  return it->second;
}

// Rule order is priority: the first enabled rule that admits the pad wins. The result points into
// the context's rules and must not be used after they are gone.
const ApertureRule* match_rule(const RulePassContext& ctx, const PadRecord& pad) {
  if (!ctx.rule_based) return nullptr;
  const std::optional<double> pitch = pad_pitch(ctx, pad);
  for (const ApertureRule& r : ctx.rules)
    if (!r.disabled && rule_admits(r, pad, pitch)) return &r;
  return nullptr;
}

StencilAperture apply_rule_to_pad(const RulePassContext& ctx, const PadRecord& pad) {
  const ApertureRule* rule = match_rule(ctx, pad);
  PolygonSet base = base_of(pad);
  // Measured before the switch, as some actions move base away; the check for an erased opening
  // needs it afterwards.
  const double base_area = polygons_area(base);
  std::vector<std::string> warnings;
  bool fallback_review = false;

  PolygonSet result;
  // A pad without a matching rule is copied 1:1.
  const RuleAction action = rule ? rule->action : RuleAction::Copy;
  switch (action) {
    case RuleAction::Copy:
      result = std::move(base);
      break;
    case RuleAction::Scale:
      // Factors are in percent, 90 becoming 0.9; scaleX acts on the long side and scaleY on the
      // short side, whatever the pad's orientation.
      result = scale_along_pad_sides(pad, base, rule->scaleX / 100.0, rule->scaleY / 100.0);
      break;
    case RuleAction::Offset:
      result = offset_polygons(base, rule->offsetMm, false);
      break;
    case RuleAction::RoundCorners:
      // Shrinks by the radius and grows back by it. A short side of 1.0 with radius 0.3 goes to
      // 0.4 and back to 1.0, while a radius above 0.5 leaves nothing to grow back.
      result = offset_polygons(offset_polygons(base, -rule->cornerRadius, true), rule->cornerRadius,
                               true);
      break;
    case RuleAction::HomePlate: {
      bool cut = false;
      if (pad.component) {
        const auto it = ctx.components.find(*pad.component);
        // With a single pad the mean centre would be the pad itself and give no direction.
        if (it != ctx.components.end() && it->second.count >= 2) {
          const double n = it->second.count;
          // The mean of the component's pad centres stands in for its body centre. With pads at x
          // = 0 and x = 2 the mean is 1, so the left pad gets dx = 1 and is notched on its inner
          // edge.
          const double dx = it->second.sum_x / n - pad.center.x;
          const double dy = it->second.sum_y / n - pad.center.y;
          // A pad sitting on the mean centre has no facing edge, so it falls through to the uncut
          // copy.
          if (std::sqrt(dx * dx + dy * dy) >= 1e-5) {
            result = subtract_polygons(
                base, v_notch_cut(pad, dx, dy, rule->notchDepthPct, rule->notchWidthPct));
            cut = true;
          }
        }
      }
      if (!cut) {
        result = std::move(base);
        warnings.emplace_back("防锡珠：无位号，无法判断器件本体方向，暂按 1:1 开孔，请人工确认");
        fallback_review = true;
      }
      break;
    }
    case RuleAction::Bridge: {
      if (pad.outline.empty()) break;  // nothing to bridge: no opening
      PolygonSet bridges = grid_bridges(pad, rule->bridgeCell, rule->bridgeWidth);
      // No bridges means one cell or a pad too large for the grid, and the opening stays whole.
      result = bridges.empty() ? std::move(base) : subtract_polygons(base, bridges);
      break;
    }
    case RuleAction::Remove:
      result = {};
      break;
  }

  // An action that leaves nothing of a real pad (round corners wider than the pad, a deep
  // inset) must not make the opening vanish unnoticed: it is flagged and sent to review.
  bool erased = false;
  // Remove is meant to leave nothing, and a pad with no area to begin with has lost nothing, so
  // neither is flagged.
  if (rule && action != RuleAction::Remove && base_area >= 1e-9 && polygons_area(result) < 1e-9) {
    warnings.push_back(erased_warning(*rule));
    erased = true;
  }

  PolygonSet outline;
  PolygonSet base_outline;
  if (ctx.shrink) {
    // Each point moves relative to the shared centre: with the centre at x = 50 and a factor of
    // 0.999, x = 150 becomes 149.9.
    const Point c = ctx.shrink_centre;
    outline.reserve(result.size());
    for (const Ring& r : result) {
      Ring o;
      o.reserve(r.size());
      for (Point p : r)
        o.push_back({c.x + ctx.spec.shrinkX * (p.x - c.x), c.y + ctx.spec.shrinkY * (p.y - c.y)});
      outline.push_back(std::move(o));
    }
    // The base outline keeps the shape after the rule but before the shrink.
    base_outline = std::move(result);
  } else {
    outline = result;
    base_outline = std::move(result);
  }

  std::optional<std::string> rule_id;
  if (rule) rule_id = rule->id;
  // Any one of the three is enough: a notch without a direction, an erased opening, or a rule that
  // asks for review.
  const bool review = fallback_review || erased || (rule && rule->requireReview);
  return build_stencil_aperture(pad, std::move(outline), std::move(base_outline),
                                std::move(rule_id),
                                rule ? static_cast<std::uint8_t>(rule->action) : kNoRuleAction,
                                ApertureSource::Rule, ctx.spec, std::move(warnings), review);
}

std::vector<StencilAperture> apply_rules_to_side(const std::vector<ApertureRule>& rules,
                                                 const std::vector<PadRecord>& pads,
                                                 const StencilSpec& spec) {
  if (pads.empty()) return {};
  const RulePassContext ctx = build_rule_pass_context(rules, pads, spec);
  // Sized up front so that each task writes only its own element and the result keeps the order of
  // the pads.
  std::vector<StencilAperture> out(pads.size());
  tbb::parallel_for(std::size_t{0}, pads.size(),
                    [&](std::size_t i) { out[i] = apply_rule_to_pad(ctx, pads[i]); });
  return out;
}

}  // namespace kv
