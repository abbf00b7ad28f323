#pragma once
// The name rules of the layer identification: the keyword rule over a file name, and the
// naming conventions of CAD tools that the keyword and extension tables do not cover
// (film, photo-plot and layer names). Both read any layer name, also one found inside a file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/identify/layer_class.h"

namespace kv {

struct NameMatch {
  LayerKind kind = LayerKind::Unknown;
  LayerSide side = LayerSide::None;
  // False when no word of the name gave the side: it is the rule's default (top, or inner
  // for copper numbered as a middle layer) and other evidence may still decide it.
  bool side_known = true;
  // Copper numbered by its place in the stack ("l3", "lyr3"): that number, else 0.
  int stack_position = 0;
};

// The words of a name, ASCII lower-cased: runs of letters, digits and non-ASCII characters,
// also split where a lower-case letter is followed by a capital ("EtchLayerTop").
std::vector<std::string> name_words(std::string_view name);

// The keyword rule over "{stem}|.{extension}" (paste, outline, mask, silkscreen, copper,
// drill), except that a drill drawing or drill map is a drawing and not a drill file.
std::optional<NameMatch> keyword_rule(std::string_view stem, std::optional<std::string_view> ext);

// The side that CAD tools' side words give: "top", "primary", "prm" for the top side,
// "bottom", "bot", "secondary", "sec" for the bottom side (whole words only).
std::optional<LayerSide> cad_side_word(const std::vector<std::string>& words);

struct CadRuleOptions {
  // Copper named only by its side ("board.top", "L01_Top", "Top") or its number ("l2").
  // Off for the class lists inside Allegro films, where side names stand for everything.
  bool side_or_number_copper = true;
};

// The naming conventions of CAD tools; `ext` is the file extension when the name is a file
// name. The rule's text (for the identification reason) is kCadReason.
std::optional<NameMatch> cad_name_rule(std::string_view stem, std::optional<std::string_view> ext,
                                       const CadRuleOptions& options = {});

// A drill drawing or drill map by its name ("DrillDrawingThrough", "board-drl_map").
bool names_drill_drawing(std::string_view name);

}  // namespace kv
