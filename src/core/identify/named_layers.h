#pragma once
// Tables of names (file extensions, words of a layer name) that fix a layer's kind and side,
// and their look-up. Rows are compile-time constants; a look-up never fails, it finds a row
// or none.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "core/identify/layer_class.h"

namespace kv {

struct NamedLayer {
  std::string_view name;
  LayerKind kind;
  LayerSide side;
};

// The first row of the table whose name `matches`, or null.
template <std::size_t N, class Match>
const NamedLayer* find_named_layer(const std::array<NamedLayer, N>& table, Match&& matches) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const NamedLayer& row) { return matches(row.name); });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace kv
