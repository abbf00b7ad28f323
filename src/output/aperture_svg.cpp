/*
 * Draws one stencil side as SVG text. svg_parts works out the visible frame, then writes the
 * background, the board outline if there is one, and the openings as a single path.
 * build_aperture_svg joins the resulting parts into one string, while write_aperture_svg hands
 * them to the file writer unjoined.
 */
#include "output/aperture_svg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "output/path_text.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// The negated test also counts a box with a NaN bound as empty; a box of zero width is not empty.
bool box_empty(const BBox& b) { return !(b.min_x <= b.max_x && b.min_y <= b.max_y); }

TextParts svg_parts(const std::vector<StencilAperture>& apertures, const PolygonSet& board_outline,
                    const BBox& board_box) {
  // Without a board box the preview frames the openings, so that they are still seen.
  BBox b = board_box;
  if (box_empty(b)) {
    b = BBox{};
    for (const StencilAperture& a : apertures) bbox_add(b, polygons_bbox(a.outline));
  }
  const bool empty = box_empty(b);
  const double min_x = empty ? 0.0 : b.min_x, max_x = empty ? 0.0 : b.max_x;
  const double min_y = empty ? 0.0 : b.min_y, max_y = empty ? 0.0 : b.max_y;
  // The margin is 2% of the longer side plus 0.5 mm. A 100 x 60 mm board gets 2.5 mm, so the view
  // is 105 x 65 mm and the image 840 x 520 pixels.
  const double m = empty ? 0.5 : 0.02 * std::max(max_x - min_x, max_y - min_y) + 0.5;
  const double x0 = min_x - m;
  const double top = -(max_y + m);
  double w = std::max((max_x + m) - (min_x - m), 1.0);
  double h = std::max((max_y + m) - (min_y - m), 1.0);
  // std::max passes on a NaN in its first argument and an infinite extent, so both are caught
  // here.
  if (!std::isfinite(w)) w = 1.0;
  if (!std::isfinite(h)) h = 1.0;

  TextParts text;
  std::string& out = text.tail();
  // Adding 0.0 turns a negative zero in `top` into plain zero, which prints without a minus sign.
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.2f}\" height=\"{:.2f}\" "
                 "viewBox=\"{:.4f} {:.4f} {:.4f} {:.4f}\">\n",
                 w * 8, h * 8, x0, top + 0.0, w, h);
  fmt::format_to(std::back_inserter(out),
                 "<rect x=\"{:.4f}\" y=\"{:.4f}\" width=\"{:.4f}\" height=\"{:.4f}\" "
                 "fill=\"#101418\"/>\n",
                 x0, top + 0.0, w, h);
  if (!board_outline.empty()) {
    out += "<g id=\"outline\"><path fill=\"none\" stroke=\"#e0c050\" stroke-width=\"0.15\" d=\"";
    for (const Ring& r : board_outline) append_ring_path(out, r, PathDecimals::Four);
    out += "\"/></g>\n";
  }
  out += "<g id=\"pads\"><path fill-rule=\"evenodd\" fill=\"#c8ccd0\" d=\"";
  append_openings_path(text, apertures, PathDecimals::Four);
  // The tail is asked for again because `out` may no longer be the last part after the openings
  // were appended.
  text.tail() += "\"/></g>\n</svg>\n";
  return text;
}

}  // namespace

std::string build_aperture_svg(const std::vector<StencilAperture>& apertures,
                               const PolygonSet& board_outline, const BBox& board_box) {
  return joined(svg_parts(apertures, board_outline, board_box).parts);
}

kv::expected<void, std::string> write_aperture_svg(const std::filesystem::path& path,
                                                   const std::vector<StencilAperture>& apertures,
                                                   const PolygonSet& board_outline,
                                                   const BBox& board_box) {
  return write_file_atomic(path, svg_parts(apertures, board_outline, board_box).parts);
}

}  // namespace kv
