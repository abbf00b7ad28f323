#pragma once
// Small helpers for the tests of the Gerber reader: parse a text and look at what it made.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/gerber/layer.h"
#include "core/gerber/parser.h"

namespace kv::test {

inline GerberLayer parse(std::string_view text) { return parse_gerber(text, "t.gbr"); }

inline const Flash& flash_of(const GerberObject& o) { return std::get<Flash>(o.kind); }
inline const Draw& draw_of(const GerberObject& o) { return std::get<Draw>(o.kind); }
inline const Region& region_of(const GerberObject& o) { return std::get<Region>(o.kind); }

// The flash points of all flashes of a layer, in order.
inline std::vector<Point> flash_points(const GerberLayer& layer) {
  std::vector<Point> out;
  for (const GerberObject& o : layer.objects)
    if (const auto* f = std::get_if<Flash>(&o.kind)) out.push_back({f->x, f->y});
  return out;
}

}  // namespace kv::test
