// Feeds arbitrary text to the aperture-macro expression parser, and the same bytes as the body
// of a macro to its instantiation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/gerber/macro.h"
#include "core/gerber/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::MacroVariables vars{{1, 0.5}, {2, -2.0}, {3, 1e300}};
  (void)kv::parse_macro_expression_entry(text, vars);
  if (size > 4096) return 0;  // instantiation costs polygon work; keep the inputs small
  const kv::ApertureMacro macro =
      kv::parse_macro_definition(std::string("AMF*") + std::string(text));
  std::vector<std::string> warnings;
  kv::MacroBudget budget{200'000, false};
  const double params[] = {1.0, 0.5, 45.0, 3.0};
  (void)kv::instantiate_aperture_macro(macro, params, warnings, &budget);
  return 0;
}
