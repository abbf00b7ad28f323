/*
 * Turns layer roles, colour-map entries and review findings into the colours used for drawing.
 * Layer and aperture lookups start from a built-in colour and replace only its red, green and blue
 * when the map has an entry, so an override cannot change opacity. For the check highlight, the
 * findings of each side are first reduced to one severity per pad and stored beside three tints;
 * severity_colour later picks among those tints. No state is kept between calls.
 */
#include "render/scene/scene_colours.h"

#include <limits>
#include <string>

#include "platform/fs.h"

namespace kv {

namespace {

constexpr Rgba kFallback{0.74f, 0.66f, 0.96f, 0.64f};
constexpr Rgba kInnerCopper[6] = {
    {0.95f, 0.72f, 0.26f, 0.52f}, {0.26f, 0.84f, 0.82f, 0.52f}, {0.80f, 0.54f, 0.96f, 0.52f},
    {0.95f, 0.48f, 0.66f, 0.52f}, {0.56f, 0.84f, 0.40f, 0.52f}, {0.48f, 0.66f, 1.00f, 0.52f},
};
constexpr Rgba kApertureTop{0.38f, 0.72f, 1.00f, 0.94f};
constexpr Rgba kApertureBottom{0.28f, 0.88f, 0.68f, 0.88f};
constexpr Rgba kErrorColour{235.0f / 255, 95.0f / 255, 95.0f / 255, 0.98f};

// The number formed by the ASCII digits of the file's extension, in order; 1 without digits,
// for a number beyond 64 bits, and for a name that is not UTF-8.
std::uint64_t extension_number(const std::filesystem::path& file) {
  const std::string name = file_name_text(file);
  const auto ext = file_extension(name);
  if (!ext) return 1;
  std::uint64_t n = 0;
  bool any = false;
  for (char c : *ext) {
    // Other characters are skipped without ending the number, so an extension such as g1x2 reads
    // as 12.
    if (c < '0' || c > '9') continue;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With n =
    // 1844674407370955161 the digit 5 still fits exactly, while 6 exceeds the 64-bit maximum and
    // returns 1.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 1;
    n = n * 10 + d;
    any = true;
  }
  // An extension with the digit 0 really returns 0; only one without digits falls back to 1. The
  // caller has to handle the zero.
  return any ? n : 1;
}

// Maps bytes 0 to 255 onto 0 to 1 and leaves the alpha of `c` alone, so callers choose the opacity
// through the colour they pass in.
Rgba with_rgb(Rgba c, const Rgb& rgb) {
  c[0] = static_cast<float>(rgb[0]) / 255.0f;
  c[1] = static_cast<float>(rgb[1]) / 255.0f;
  c[2] = static_cast<float>(rgb[2]) / 255.0f;
  return c;
}

}  // namespace

// `file` affects the result only for inner copper; for other kinds and sides the path is not read.
Rgba layer_kind_colour(LayerKind kind, LayerSide side, const std::filesystem::path& file) {
  using K = LayerKind;
  using S = LayerSide;
  switch (kind) {
    case K::Paste:
      if (side == S::Top) return {0.22f, 0.88f, 0.94f, 0.82f};
      if (side == S::Bottom) return {0.64f, 0.90f, 0.21f, 0.82f};
      return kFallback;
    case K::Copper:
      switch (side) {
        case S::Top:
          return {0.94f, 0.42f, 0.30f, 0.68f};
        case S::Bottom:
          return {0.30f, 0.64f, 0.98f, 0.68f};
        case S::Inner: {
          // Zero is raised to 1 because n - 1 would otherwise wrap to the largest 64-bit value.
          // Number 8 gives index 7 % 6 = 1, the second colour.
          const std::uint64_t n = std::max<std::uint64_t>(extension_number(file), 1);
          return kInnerCopper[(n - 1) % 6];
        }
        case S::None:
          return {0.86f, 0.68f, 0.32f, 0.60f};
      }
      return kFallback;
    case K::SolderMask:
      if (side == S::Top) return {0.26f, 0.86f, 0.46f, 0.58f};
      if (side == S::Bottom) return {0.92f, 0.42f, 0.78f, 0.58f};
      return kFallback;
    case K::Silkscreen:
      if (side == S::Top) return {0.98f, 0.97f, 0.90f, 0.85f};
      if (side == S::Bottom) return {0.78f, 0.91f, 1.00f, 0.82f};
      return {0.94f, 0.94f, 0.90f, 0.82f};
    case K::Outline:
      return {1.00f, 0.68f, 0.30f, 0.92f};
    case K::Mechanical:
      return {0.96f, 0.62f, 0.28f, 0.75f};
    case K::Assembly:
      return {0.52f, 0.86f, 0.98f, 0.72f};
    case K::Courtyard:
      return {0.92f, 0.54f, 0.80f, 0.68f};
    case K::Drill:
      return {0.76f, 0.62f, 1.00f, 0.78f};
    default:
      return kFallback;
  }
}

Rgba layer_colour(const LayerColourMap& colours, LayerKind kind, LayerSide side,
                  const std::filesystem::path& file) {
  const Rgba c = layer_kind_colour(kind, side, file);
  const auto it = colours.find(layer_colour_key(kind, side, file));
  return it == colours.end() ? c : with_rgb(c, it->second);
}

Rgba stencil_aperture_colour(const LayerColourMap& colours, std::uint8_t side) {
  const bool top = side == 0;
  const Rgba& fallback = top ? kApertureTop : kApertureBottom;
  const auto it = colours.find(
      std::string(top ? kStencilApertureTopColourKey : kStencilApertureBottomColourKey));
  return it == colours.end() ? fallback : with_rgb(fallback, it->second);
}

PadSeverityMap pad_issue_severity_map(const ReviewHighlightState& review, bool on_review_tab,
                                      std::span<const DfmIssue> issues, std::uint8_t side) {
  PadSeverityMap out;
  for (const DfmIssue& issue : issues) {
    const auto pad = static_cast<std::uint32_t>(issue.pad_id);
    // The key includes the side and the kind, so ignoring one finding leaves the pad's other
    // findings, and the same pad number on the other side, in the map.
    if (review.ignored != nullptr && review.ignored->contains({pad, side, issue.kind})) continue;
    // Outside the review tab the filters are passed over even when they are set.
    if (on_review_tab) {
      if (review.severity_filter && *review.severity_filter != issue.severity) continue;
      if (review.kind_filter && *review.kind_filter != issue.kind) continue;
    }
    const auto [it, inserted] = out.try_emplace(pad, issue.severity);
    // Relies on DfmSeverity listing the more severe values first: a smaller value replaces the
    // stored one. Hint, Error, Warning for one pad ends as Error, whatever their order in the
    // list.
    if (!inserted && issue.severity < it->second) it->second = issue.severity;
  }
  return out;
}

// Returns a reference into `h`, so the highlight must outlive its use.
const Rgba& severity_colour(const CheckHighlight& h, DfmSeverity s) {
  switch (s) {
    case DfmSeverity::Error:
      return h.error_color;
    case DfmSeverity::Warning:
      return h.warning_color;
    default:
      return h.hint_color;
  }
}

CheckHighlight issue_highlight_input(const ReviewHighlightState& review,
                                     std::span<const DfmIssue> top_issues,
                                     std::span<const DfmIssue> bottom_issues,
                                     const HighlightTints& dark_tints) {
  const bool on_review = review.on_review_tab;
  if (!on_review && !review.check_highlight) return empty_check_highlight();
  CheckHighlight h;
  h.top = pad_issue_severity_map(review, on_review, top_issues, 0);
  h.bottom = pad_issue_severity_map(review, on_review, bottom_issues, 1);
  h.error_color = kErrorColour;
  // The zeros are placeholders that with_rgb overwrites; only the alpha is kept.
  h.warning_color = with_rgb({0, 0, 0, 0.96f}, dark_tints.warning);
  h.hint_color = with_rgb({0, 0, 0, 0.94f}, dark_tints.hint);
  // Set even when both maps are empty. In aperture_colour, pads without a finding are then dimmed
  // instead of keeping their side colour.
  h.active = true;
  return h;
}

// The tints are filled in although aperture_colour does not read them while `active` is false.
CheckHighlight empty_check_highlight() {
  CheckHighlight h;
  h.error_color = kErrorColour;
  h.warning_color = {0.96f, 0.66f, 0.16f, 0.96f};
  h.hint_color = {0.35f, 0.72f, 0.96f, 0.94f};
  h.active = false;
  return h;
}

}  // namespace kv
