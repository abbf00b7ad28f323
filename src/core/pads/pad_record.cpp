/*
 * Translates pad shapes and sources to names, and shape names back to shapes; one table serves
 * both shape directions, so a written name reads back as the same shape.
 */
#include "core/pads/pad_record.h"

#include <array>
#include <utility>

namespace kv {
namespace {

// A new shape needs a row here and a larger array size; without one it is named Custom and its own
// name is not recognised.
constexpr std::array<std::pair<PadShape, std::string_view>, 6> kShapeNames{{
    {PadShape::Circle, "Circle"},
    {PadShape::Rectangle, "Rectangle"},
    {PadShape::RoundedRectangle, "RoundedRectangle"},
    {PadShape::Obround, "Obround"},
    {PadShape::Polygon, "Polygon"},
    {PadShape::Custom, "Custom"},
}};

}  // namespace

std::string_view pad_shape_name(PadShape s) {
  for (const auto& [shape, name] : kShapeNames)
    if (shape == s) return name;
  // Reached for a value with no row in the table.
  return "Custom";
}

std::string_view pad_source_name(PadSource s) {
  switch (s) {
    case PadSource::Flash:
      return "Flash";
    case PadSource::MergedFlash:
      return "MergedFlash";
    case PadSource::Region:
      return "Region";
    case PadSource::Draw:
      return "Draw";
    case PadSource::Composite:
      return "Composite";
  }
  return "Composite";
}

std::optional<PadShape> pad_shape_from_name(std::string_view name) {
  for (const auto& [shape, n] : kShapeNames)
    if (n == name) return shape;
  return std::nullopt;
}

PadRecord clone_pad_record(const PadRecord& pad) { return pad; }

}  // namespace kv
