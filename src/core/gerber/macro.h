#pragma once
// Aperture macros: the AM body is kept as text and evaluated anew for every AD that uses it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/gerber/layer.h"
#include "platform/expected.h"

namespace kv {

// Variable number -> value of one instantiation; a variable never set reads as 0.
using MacroVariables = std::unordered_map<std::int32_t, double>;

// The macro of one AM command text (starting with "AM"): name and body statements.
ApertureMacro parse_macro_definition(std::string_view text);

// The points of macro primitives one file may still build. Once spent, further primitives
// are skipped; the warning about it is given once.
struct MacroBudget {
  std::uint64_t points_left = 0;
  bool exhausted_reported = false;
  friend bool operator==(const MacroBudget&, const MacroBudget&) = default;
};

// Evaluates the body with the AD parameters (file units) as $1, $2, ... and returns the
// aperture's polygons in file units. Warnings go to `warnings` without a line prefix.
PolygonSet instantiate_aperture_macro(const ApertureMacro& macro, std::span<const double> params,
                                      std::vector<std::string>& warnings,
                                      MacroBudget* budget = nullptr);

// One arithmetic expression of a macro body: the value, or the Chinese error text.
kv::expected<double, std::string> parse_macro_expression_entry(std::string_view text,
                                                               const MacroVariables& vars);

// The recursive-descent parser behind parse_macro_expression_entry, over a text without white
// space. Reads one expression starting at `pos` and leaves `pos` after it.
struct MacroExpressionParser {
  std::string_view text;
  std::size_t pos = 0;
  const MacroVariables& vars;
  unsigned depth = 0;
};
kv::expected<double, std::string> parse_macro_expression(MacroExpressionParser& p);

// The text without any character of the Unicode White_Space property.
std::string strip_whitespace(std::string_view text);

}  // namespace kv
