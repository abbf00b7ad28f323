#pragma once
// Layer role and side of an input file: the X2 .FileFunction attribute first, then the
// extension table, then file-name keywords, then the folder's extension report; where these
// find nothing, the naming conventions of CAD tools and then the layer names inside the file.
#include <optional>
#include <string_view>

#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"

namespace kv {

// Reasons of the name rules (the others are written where they are given).
inline constexpr const char* kKeywordReason = "文件名关键字";
inline constexpr const char* kCadReason = "CAD 命名规则";
inline constexpr const char* kFileNamesReason = "文件内图层名";

// `layer` is the parsed Gerber layer when the file could be read (else null).
LayerClass identify_layer(std::string_view file_name, const GerberLayer* layer,
                          const ExtensionReport& report);

// Kind and side from a .FileFunction value ("Copper,L2,Inr"); none for other functions.
// The label and reason are left empty.
std::optional<LayerClass> parse_file_function(std::string_view value);

// Reads the lines ".EXT description" of an extension report.
ExtensionReport read_extrep(std::string_view text);

}  // namespace kv
