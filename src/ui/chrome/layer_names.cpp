/*
 * Turns a layer's kind and side into fixed Chinese wording. role_names supplies a row of three
 * names for the kind, layer_role_name picks one by side, and layer_display_name joins it with the
 * file name of a parsed Gerber record.
 */
#include "ui/chrome/layer_names.h"

#include <fmt/format.h>

namespace kv::ui {

namespace {

// One row: the names on the top side, the bottom side and on any other side.
struct RoleNames {
  // Views of string literals, so a name returned from a local row stays valid.
  std::string_view top;
  std::string_view bottom;
  std::string_view other;
};

RoleNames role_names(LayerKind kind) {
  switch (kind) {
    case LayerKind::Paste:
      return {"顶层锡膏", "底层锡膏", "锡膏层"};
    case LayerKind::Copper:
      return {"顶层线路", "底层线路", "线路层"};
    case LayerKind::SolderMask:
      return {"顶层阻焊", "底层阻焊", "阻焊层"};
    case LayerKind::Silkscreen:
      return {"顶层丝印", "底层丝印", "丝印层"};
    case LayerKind::Outline:
      return {"板框", "板框", "板框"};
    case LayerKind::PadMaster:
      return {"顶层焊盘主层", "底层焊盘主层", "焊盘主层"};
    case LayerKind::Mechanical:
      return {"机械层", "机械层", "机械层"};
    case LayerKind::Assembly:
      return {"顶层装配", "底层装配", "装配层"};
    case LayerKind::Courtyard:
      return {"封装边界", "封装边界", "封装边界"};
    case LayerKind::Drill:
      return {"钻孔", "钻孔", "钻孔"};
    case LayerKind::DrillDrawing:
      return {"钻孔图", "钻孔图", "钻孔图"};
    case LayerKind::DrillGuide:
      return {"钻孔引导", "钻孔引导", "钻孔引导"};
    case LayerKind::Report:
      return {"报告/非图形", "报告/非图形", "报告/非图形"};
    // Shares the fallback below with any value outside the listed kinds.
    case LayerKind::Unknown:
      break;
  }
  return {"未知层", "未知层", "未知层"};
}

}  // namespace

std::string_view layer_role_name(const LayerClass& layer_class) {
  const RoleNames names = role_names(layer_class.kind);
  switch (layer_class.side) {
    case LayerSide::Top:
      return names.top;
    case LayerSide::Bottom:
      return names.bottom;
    case LayerSide::Inner:
      // The rows have no inner column, so inner copper is named here; an inner solder mask falls
      // back to "阻焊层".
      if (layer_class.kind == LayerKind::Copper) return "内层线路";
      return names.other;
    case LayerSide::None:
      break;
  }
  return names.other;
}

std::optional<std::pair<std::string, std::size_t>> layer_display_name(std::size_t index,
                                                                      const LayerRecord& record) {
  if (record.file_kind != FileKind::Gerber || !record.gerber_layer) return std::nullopt;
  // The index is passed through unchanged so a caller that skips empty results can still find the
  // record: index 3, top copper, named "a.gtl", gives "顶层线路 (a.gtl)" and 3.
  return std::pair{fmt::format("{} ({})", layer_role_name(record.layer_class), record.name), index};
}

}  // namespace kv::ui
