// Requirement texts of any bytes: the parser never fails, and every value it sets lies in its
// range with one preview line per recognised change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/cn_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::CnCommandPlan plan = kv::parse_cn_command(text);
  std::size_t lines = 0;
  lines += plan.open_mode ? 1 : 0;
  lines += plan.mirror_bottom ? 1 : 0;
  lines += plan.approve_all ? 1 : 0;
  if (plan.thickness) {
    ++lines;
    if (!(*plan.thickness >= 0.05 && *plan.thickness <= 0.35)) std::abort();
  }
  if (plan.panel_spacing) {
    ++lines;
    if (!(*plan.panel_spacing >= 0 && *plan.panel_spacing <= 50)) std::abort();
  }
  if (plan.panel_cols.has_value() != plan.panel_rows.has_value()) std::abort();
  if (plan.panel_cols) {
    ++lines;
    if (*plan.panel_cols < 1 || *plan.panel_cols > 10 || *plan.panel_rows < 1 ||
        *plan.panel_rows > 10)
      std::abort();
  }
  if (plan.changes.size() != lines) std::abort();
  if (plan.source_text.size() > size) std::abort();
  return 0;
}
