#pragma once
// Customer requirement texts ("拼 2x2，间隔 10mm，反面镜像，厚 0.10，按标准规则开") read by
// keyword spotting into a plan that the inspector previews and applies on confirmation.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/stencil.h"

namespace kv {

struct CnCommandPlan {
  std::string source_text;  // the input without leading and trailing white space
  std::optional<OpenMode> open_mode;
  std::optional<bool> mirror_bottom;    // true: mirror the bottom stencil, false: do not
  bool approve_all = false;             // approve every opening waiting for review
  std::optional<double> thickness;      // mm, within 0.05 .. 0.35
  std::optional<double> panel_spacing;  // mm edge to edge, within 0 .. 50
  std::optional<unsigned> panel_cols;   // N of N x M, 1 .. 10
  std::optional<unsigned> panel_rows;   // M of N x M, 1 .. 10; set with panel_cols
  std::vector<std::string> changes;     // preview lines: mode, mirror, approval, thickness,
                                        // spacing, layout
};

// Never fails; text it does not understand is ignored.
CnCommandPlan parse_cn_command(std::string_view text);

// The number written after the first keyword (in list order) that has one. The number must
// follow its keyword within the same clause (clauses end at punctuation such as "，" or ";")
// and before any of `stop_words`, so that "厚度未定，间隔0.2" gives no thickness.
std::optional<double> number_after_keyword(std::string_view text,
                                           std::span<const std::string_view> keywords,
                                           std::span<const std::string_view> stop_words = {});

}  // namespace kv
