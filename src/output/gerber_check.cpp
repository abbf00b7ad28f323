// The read-back check of a written stencil Gerber file.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "output/gerber_writer.h"
#include "output/image_area.h"

namespace kv {

namespace {

// Coordinates are written in nanometres, so a faithful reading lands within this of what we
// wrote; anything further off is a different file.
constexpr double kBoxTolerance = 1e-5;
// One grid step of the kernel, mm: a union's new vertices are rounded to it, each moving an
// edge by at most half a step.
constexpr double kGridStep = 1.0 / kGridStepsPerMm;

bool boxes_match(const BBox& a, const BBox& b) {
  return std::abs(a.min_x - b.min_x) <= kBoxTolerance &&
         std::abs(a.min_y - b.min_y) <= kBoxTolerance &&
         std::abs(a.max_x - b.max_x) <= kBoxTolerance &&
         std::abs(a.max_y - b.max_y) <= kBoxTolerance;
}

bool areas_match(double got, double want) {
  return std::abs(got - want) <= 1e-6 * std::max(want, 1.0);
}

}  // namespace

GerberCheck check_gerber_readback(const GerberLayer& layer, const GerberExpectation& expected,
                                  std::string file_name) {
  GerberCheck check;
  check.file_name = std::move(file_name);
  check.expected_count = expected.dark_count;
  check.expected_area = expected.area;
  for (const GerberObject& o : layer.objects) {
    if (o.polarity == Polarity::Dark) ++check.read_count;
  }
  const std::vector<double> areas = object_areas(layer);
  check.read_area = layer_image_area(layer, areas);
  check.grid_area_slack = expected.outline_length * kGridStep;

  check.warnings = layer.warnings;
  if (!layer.end_code_seen) check.warnings.push_back("缺少 M02 文件结束");

  // Object by object: the same kind, polarity and place as written. Equal totals alone would
  // let a moved or resized opening pass.
  const auto& objects = layer.objects;
  if (objects.size() != expected.objects.size()) {
    check.warnings.push_back(
        fmt::format("回读图形数 {} 与写入的 {} 不符", objects.size(), expected.objects.size()));
  } else {
    std::size_t mismatches = 0, first = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const ExpectedObject& want = expected.objects[i];
      const bool flash = std::holds_alternative<Flash>(objects[i].kind);
      const bool region = std::holds_alternative<Region>(objects[i].kind);
      const bool kind_ok = want.flash ? flash : region;
      if (!kind_ok || objects[i].polarity != want.polarity ||
          !boxes_match(objects[i].bbox, want.box) || !areas_match(areas[i], want.area)) {
        if (mismatches++ == 0) first = i + 1;
      }
    }
    if (mismatches > 0) {
      check.warnings.push_back(
          fmt::format("回读图形与写入不符：{} 处，首处为第 {} 个图形", mismatches, first));
    }
  }
  return check;
}

bool gerber_check_passed(const GerberCheck& check) {
  if (check.read_count != check.expected_count || !check.warnings.empty()) return false;
  const double diff = std::abs(check.read_area - check.expected_area);
  if (check.expected_area > 0.0) {
    return diff < 0.005 * check.expected_area || diff <= check.grid_area_slack;
  }
  return check.read_area <= std::max(1e-9, check.grid_area_slack);
}

}  // namespace kv
