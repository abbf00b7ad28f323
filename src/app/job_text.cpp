/*
 * Formats milliseconds with fmt's plain `{}`, which ignores the locale.
 */
#include "app/job_text.h"

#include <fmt/format.h>

namespace kv {

std::string shortest_ms(double ms) { return fmt::format("{}", ms); }

}  // namespace kv
