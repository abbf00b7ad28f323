/*
 * Builds one string from a list of warnings; no warnings give an empty string, and a single one
 * gets no separator.
 */
#include "output/warning_text.h"

namespace kv {

std::string joined_warnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i > 0) out += "; ";
    out += warnings[i];
  }
  return out;
}

}  // namespace kv
