#pragma once
// Layer names written inside a Gerber file: %LN and %IN, and the header comments of CAD
// tools ("Layer: …", "Layer_Name …", "Film Name: …", "Title: board, …", and Allegro's list of
// class/subclass pairs such as "PIN/PASTEMASK_TOP" or "ETCH/TOP").
#include <optional>
#include <string>
#include <vector>

#include "core/gerber/layer.h"
#include "core/identify/name_rules.h"

namespace kv {

struct FileLayerNames {
  std::vector<std::string> names;       // single layer names, strongest first
  std::vector<std::string> class_list;  // "CLASS/SUBCLASS" entries of an Allegro film
};

FileLayerNames file_layer_names(const GerberLayer& layer);

struct FileNameMatch {
  NameMatch match;
  std::string name;  // the name that decided
};

// Kind and side from the names inside the file, by the same keyword and CAD tables as
// file names; none when they name nothing.
std::optional<FileNameMatch> identify_by_file_names(const FileLayerNames& names);

// The side the names inside the file give to a layer of `kind` (none when they say nothing
// about it).
std::optional<LayerSide> side_by_file_names(const FileLayerNames& names, LayerKind kind);

}  // namespace kv
