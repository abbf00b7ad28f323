/*
 * Builds Gerber source text from millimetre coordinates and parses it into a layer. The flash,
 * draw and region helpers return fragments for callers to join into a body, and the layer builder
 * adds the header and end code around it. A body must define and select an aperture before its
 * flashes and draws.
 */
#pragma once
// Small Gerber texts for the pad extraction tests, in mm with six decimals.
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/gerber/parser.h"

namespace kv::test {

inline std::string xy(double x, double y) {
  // Rounding gives the integer form that the 4.6 format header expects: 0.5 mm becomes 500000.
  return fmt::format("X{}Y{}", std::llround(x * 1e6), std::llround(y * 1e6));
}
inline std::string flash_at(double x, double y) { return xy(x, y) + "D03*\n"; }
// A two-or-more-point draw with the current aperture.
inline std::string draw_path(std::initializer_list<std::pair<double, double>> pts) {
  std::string s;
  bool first = true;
  for (auto [x, y] : pts) {
    s += xy(x, y) + (first ? "D02*\n" : "D01*\n");
    first = false;
  }
  return s;
}
inline std::string region(std::initializer_list<std::pair<double, double>> pts) {
  std::string s = "G36*\n";
  bool first = true;
  for (auto [x, y] : pts) {
    s += xy(x, y) + (first ? "D02*\n" : "D01*\n");
    first = false;
  }
  // The contour ends with a draw back to its first point, so callers list each corner once and
  // must pass at least one.
  const auto& p0 = *pts.begin();
  s += xy(p0.first, p0.second) + "D01*\nG37*\n";
  return s;
}
inline std::string rect_region(double cx, double cy, double w, double h) {
  return region({{cx - w / 2, cy - h / 2},
                 {cx + w / 2, cy - h / 2},
                 {cx + w / 2, cy + h / 2},
                 {cx - w / 2, cy + h / 2}});
}

inline GerberLayer gerber_layer(std::string_view body, std::string_view name = "test.gbr") {
  std::string text = "%FSLAX46Y46*%\n%MOMM*%\nG01*\n";
  text += body;
  text += "M02*\n";
  return parse_gerber(text, name);
}

}  // namespace kv::test
