#pragma once
// The Chinese names of input layers: the role-and-side name of a layer's identification, and
// the display name "{role} ({file name})" of a parsed Gerber layer for the layer lists of the
// tool windows. Pure functions; the texts are static.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/board/board.h"

namespace kv::ui {

// The name of the layer's role on its side (only kind and side are read). Only copper tells
// an inner layer from one without a side; every other role names both alike.
std::string_view layer_role_name(const LayerClass& layer_class);

// For a record that holds a parsed Gerber layer: "{role} ({file name})" with the record's
// index; nothing for drill files, files that are not Gerber, and files that failed to parse.
std::optional<std::pair<std::string, std::size_t>> layer_display_name(std::size_t index,
                                                                      const LayerRecord& record);

}  // namespace kv::ui
