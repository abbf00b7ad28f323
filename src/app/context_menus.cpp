// The context menus' bodies as data and what their entries request.
#include "app/context_menus.h"

#include <fmt/format.h>

#include "model/dfm_report.h"

namespace kv {

namespace {

// The kind is left at its default, Entry. The action is a bare byte that means something only to
// the apply function of the menu that built the row.
MenuRow entry(const char* glyph, std::string label, std::uint8_t action, std::string tooltip = {}) {
  MenuRow r;
  r.glyph = glyph;
  r.label = std::move(label);
  r.tooltip = std::move(tooltip);
  r.action = action;
  return r;
}

// The action stays 0, which is also the first real action of each menu, such as SelectSameSpec or
// UseAsTop, so a reader must check the kind before using the action.
MenuRow header(std::string label) {
  MenuRow r;
  r.kind = MenuRowKind::Header;
  r.label = std::move(label);
  return r;
}

MenuRow separator() {
  MenuRow r;
  r.kind = MenuRowKind::Separator;
  return r;
}

// The four action enumerations have std::uint8_t as their underlying type, so the cast loses
// nothing and the apply functions can cast back.
template <class E>
std::uint8_t u8(E e) {
  return static_cast<std::uint8_t>(e);
}

// Places the picker 6 points right of the row's right edge, level with its top: a row of {10, 40,
// 210, 60} gives {216, 40}. The screen size is not considered here; clamp_picker_position does
// that when the picker is shown.
ColourPickerTarget picker_at(std::string key, std::string name, const std::array<float, 4>& row) {
  return ColourPickerTarget{std::move(key), std::move(name), {row[2] + 6.0f, row[1]}};
}

}  // namespace

std::vector<std::string> menu_entry_labels(const MenuBody& body) {
  std::vector<std::string> labels;
  for (const MenuRow& r : body.rows) {
    if (r.kind == MenuRowKind::Entry) labels.push_back(r.label);
  }
  return labels;
}

// The label must match in full, including counts, the two spaces and the shortcut text, as in
// "删除开孔  Del". Headers and separators are passed over, and of equal labels the first wins.
std::optional<std::uint8_t> menu_action_of(const MenuBody& body, const std::string& label) {
  for (const MenuRow& r : body.rows) {
    if (r.kind == MenuRowKind::Entry && r.label == label) return r.action;
  }
  return std::nullopt;
}

// --- Canvas menu ---

MenuBody canvas_menu_body(const CanvasMenuInput& in) {
  using A = CanvasMenuAction;
  MenuBody b;
  b.min_width = kCanvasMenuMinWidth;
  auto& rows = b.rows;
  // Selected openings take precedence: with 3 openings and 2 Gerber objects selected, the menu
  // offers the opening entries and leaves out the extraction ones.
  const bool apertures = in.selected_count > 0;
  const bool objects = !apertures && in.selected_gerber_count > 0;
  if (apertures) {
    rows.push_back(header(in.header_aperture_id
                              ? fmt::format("钢网开孔 #{}", *in.header_aperture_id)
                              : fmt::format("已选 {} 个开孔", in.selected_count)));
    rows.push_back(separator());
    // A group of one would select nothing beyond a single opening, so the entry appears from two
    // ids on.
    if (in.same_spec_ids.size() >= 2) {
      rows.push_back(entry("\uE746", fmt::format("选中同规格全部 ({})", in.same_spec_ids.size()),
                           u8(A::SelectSameSpec)));
    }
    rows.push_back(entry("\uE182", "确认开孔  Enter", u8(A::Confirm)));
    rows.push_back(entry("\uE1CA", "复制开孔  Ctrl+D", u8(A::Duplicate)));
    rows.push_back(entry("\uE45E", "设为 1:1 原形", u8(A::OneToOne)));
    rows.push_back(entry("\uE3DE", "不开孔（排除）", u8(A::Exclude)));
    rows.push_back(entry("\uE4A6", "删除开孔  Del", u8(A::Delete)));
    rows.push_back(entry("\uE038", "恢复自动规则", u8(A::RestoreAuto)));
    rows.push_back(separator());
    // The millimetres here are label text alone; the amounts applied are written out in
    // apply_canvas_menu_action, so label and amount must be changed together.
    rows.push_back(entry("\uE09E", "内缩 -0.02 mm", u8(A::Shrink002)));
    rows.push_back(entry("\uE09E", "内缩 -0.05 mm", u8(A::Shrink005)));
    rows.push_back(entry("\uE0A6", "外扩 +0.02 mm", u8(A::Grow002)));
    rows.push_back(entry("\uE036", "旋转 90°", u8(A::Rotate90)));
    if (in.via_avoid_offered) rows.push_back(entry("\uE40C", "避让过孔", u8(A::AvoidVia)));
  } else if (objects) {
    rows.push_back(header(fmt::format("已选 {} 个 Gerber 图元", in.selected_gerber_count)));
    rows.push_back(separator());
    rows.push_back(entry("\uE3D6", "提取为钢网开孔", u8(A::ExtractGerber)));
    if (in.same_dcode_target) {
      rows.push_back(entry("\uE746", fmt::format("选中同层全部 D{}", in.same_dcode_target->second),
                           u8(A::SelectDcode)));
    }
  }
  // With nothing selected no rows precede this point, so the separator is skipped and the menu
  // consists of the add entry alone.
  if (apertures || objects) rows.push_back(separator());
  rows.push_back(entry("\uE3D6", "在此处新增开孔…", u8(A::AddHere)));
  if (apertures || objects) {
    rows.push_back(entry("\uE1D6", "定位居中", u8(A::CenterView)));
    rows.push_back(entry("\uE4F6", "取消选中  Esc", u8(A::ClearSelection)));
  }
  return b;
}

// Sets one slot of the choice and leaves the others as they were. The input must be the one the
// body was built from, since the ids and the D-code target are read from it now. An action value
// outside the enumeration changes nothing.
void apply_canvas_menu_action(std::uint8_t action, const CanvasMenuInput& in, CanvasMenuChoice& c) {
  switch (static_cast<CanvasMenuAction>(action)) {
    case CanvasMenuAction::SelectSameSpec:
      c.select_ids = in.same_spec_ids;
      break;
    case CanvasMenuAction::Confirm:
      c.confirm = true;
      break;
    case CanvasMenuAction::Duplicate:
      c.duplicate = true;
      break;
    case CanvasMenuAction::OneToOne:
      c.one_to_one = true;
      break;
    case CanvasMenuAction::Exclude:
      c.exclude = true;
      break;
    case CanvasMenuAction::Delete:
      c.delete_ = true;
      break;
    case CanvasMenuAction::RestoreAuto:
      c.restore_auto = true;
      break;
    case CanvasMenuAction::Shrink002:
      // The three size entries share this signed slot: negative shrinks, positive grows, and a
      // later write replaces an earlier one.
      c.size_offset_mm = -0.02;
      break;
    case CanvasMenuAction::Shrink005:
      c.size_offset_mm = -0.05;
      break;
    case CanvasMenuAction::Grow002:
      c.size_offset_mm = 0.02;
      break;
    case CanvasMenuAction::Rotate90:
      c.rotate_90 = true;
      break;
    case CanvasMenuAction::AvoidVia:
      c.avoid_via = true;
      break;
    case CanvasMenuAction::ExtractGerber:
      c.extract_gerber = true;
      break;
    case CanvasMenuAction::SelectDcode:
      c.select_dcode = in.same_dcode_target;
      break;
    case CanvasMenuAction::AddHere:
      c.add_here = true;
      break;
    case CanvasMenuAction::CenterView:
      c.center_view = true;
      break;
    case CanvasMenuAction::ClearSelection:
      c.clear_selection = true;
      break;
  }
}

// --- Layer-row menu ---

MenuBody layer_row_menu_body(const LayerRowMenuInput& in) {
  using A = LayerRowAction;
  MenuBody b;
  b.min_width = kLayerRowMenuMinWidth;
  auto& rows = b.rows;
  // Top and bottom are decided separately, so a layer that feeds both sides gets two cancel
  // entries and one that feeds neither gets two use entries.
  rows.push_back(in.is_top_source ? entry("\uE4F8", "取消顶层开孔", u8(A::CancelTop),
                                          "取消该层的顶层开孔来源并清空顶层开孔（Ctrl+Z 可恢复）")
                                  : entry("\uE066", "用作顶层开孔", u8(A::UseAsTop),
                                          "提取该层焊盘并按当前工艺自动生成顶层开孔"));
  rows.push_back(in.is_bottom_source
                     ? entry("\uE4F8", "取消底层开孔", u8(A::CancelBottom),
                             "取消该层的底层开孔来源并清空底层开孔（Ctrl+Z 可恢复）")
                     : entry("\uE05C", "用作底层开孔", u8(A::UseAsBottom),
                             "提取该层焊盘并按当前工艺自动生成底层开孔"));
  rows.push_back(separator());
  rows.push_back(entry("\uE6C8", "修改图层颜色", u8(A::PickColour)));
  // Without a stored colour there is nothing to reset, so the row is left out.
  if (in.colour_stored) rows.push_back(entry("", "恢复默认颜色", u8(A::ResetColour)));
  rows.push_back(separator());
  rows.push_back(in.overlaid ? entry("\uE224", "隐藏叠加层", u8(A::ToggleOverlay))
                             : entry("\uE220", "叠加显示此层", u8(A::ToggleOverlay)));
  return b;
}

// Sides are passed as numbers, 0 for top and 1 for bottom. Using a layer sends the side with the
// layer index, while cancelling sends the side alone.
void apply_layer_row_action(std::uint8_t action, const LayerRowMenuInput& in, OutlinerRequests& r) {
  switch (static_cast<LayerRowAction>(action)) {
    case LayerRowAction::UseAsTop:
      r.use_layer_source = LayerSourceRequest{0, in.layer_index};
      break;
    case LayerRowAction::UseAsBottom:
      r.use_layer_source = LayerSourceRequest{1, in.layer_index};
      break;
    case LayerRowAction::CancelTop:
      r.cancel_source = 0;
      break;
    case LayerRowAction::CancelBottom:
      r.cancel_source = 1;
      break;
    case LayerRowAction::PickColour:
      r.open_colour_picker = picker_at(in.colour_key, in.role_name, in.row_rect);
      break;
    case LayerRowAction::ResetColour:
      // The request names the colour key, not the layer, because colours are stored by key.
      r.reset_colour = in.colour_key;
      break;
    case LayerRowAction::ToggleOverlay:
      r.toggle_overlay = in.layer_index;
      break;
  }
}

// --- Aperture-row menu ---

const char* aperture_row_name(std::uint8_t side) { return side == 1 ? "底层开孔" : "顶层开孔"; }
// Any side other than 1 counts as top, as in the name and colour-key functions, so the three
// agree.
const char* aperture_row_clear_label(std::uint8_t side) {
  return side == 1 ? "清空底层开孔" : "清空顶层开孔";
}
// picker_current_colour looks this key up in layer_colours, so a changed spelling would miss a
// colour stored under the old one.
const char* aperture_row_colour_key(std::uint8_t side) {
  return side == 1 ? "StencilAperture:Bottom" : "StencilAperture:Top";
}

MenuBody aperture_row_menu_body(const ApertureRowMenuInput& in, bool wireframe) {
  using A = ApertureRowAction;
  MenuBody b;
  b.min_width = kApertureRowMenuMinWidth;
  auto& rows = b.rows;
  rows.push_back(entry("\uE094", "重新生成开孔  F5", u8(A::Regenerate)));
  rows.push_back(entry("\uE038", "还原初始开孔", u8(A::RestoreInitial)));
  rows.push_back(entry("\uE4A6", aperture_row_clear_label(in.side), u8(A::ClearSide)));
  rows.push_back(entry("\uE4A6", "清空全部开孔", u8(A::ClearAll)));
  rows.push_back(separator());
  // The label names the state a click leads to, while the filled glyph marks that wireframe is on
  // now. The row is held in a variable because entry() has no parameter for the filled style.
  MenuRow wire =
      entry("\uE45E", wireframe ? "切换为实心显示" : "仅边框显示", u8(A::ToggleWireframe),
            "在「实心填充」与「仅边框轮廓」之间切换，便于叠加底图检查缩扩量");
  wire.filled_glyph = wireframe;
  rows.push_back(std::move(wire));
  rows.push_back(
      entry("\uE6C8", fmt::format("修改{}颜色", aperture_row_name(in.side)), u8(A::PickColour)));
  return b;
}

void apply_aperture_row_action(std::uint8_t action, const ApertureRowMenuInput& in,
                               OutlinerRequests& r, bool& wireframe,
                               std::optional<std::uint64_t>& scene_fingerprint) {
  switch (static_cast<ApertureRowAction>(action)) {
    case ApertureRowAction::Regenerate:
      r.regenerate = true;
      break;
    case ApertureRowAction::RestoreInitial:
      r.restore_initial = true;
      break;
    case ApertureRowAction::ClearSide:
      // The same slot as the layer menu's cancel entries, so clearing the top from either menu
      // requests cancel_source 0.
      r.cancel_source = in.side;
      break;
    case ApertureRowAction::ClearAll:
      r.clear_all = true;
      break;
    case ApertureRowAction::ToggleWireframe:
      wireframe = !wireframe;
      scene_fingerprint.reset();
      break;
    case ApertureRowAction::PickColour:
      r.open_colour_picker =
          picker_at(aperture_row_colour_key(in.side), aperture_row_name(in.side), in.row_rect);
      break;
  }
}

// --- Finding-row menu ---

const char* dfm_kind_category(DfmIssueKind kind) {
  return dfm_kind_label(kind).data();  // the labels are string literals
}

MenuBody dfm_row_menu_body(const DfmIssue& issue) {
  using A = DfmRowAction;
  MenuBody b;
  b.min_width = kDfmRowMenuMinWidth;
  b.rows.push_back(entry("\uE1D6", "定位并编辑该焊盘", u8(A::LocateEdit)));
  b.rows.push_back(separator());
  b.rows.push_back(entry("\uE224", "忽略此项", u8(A::Ignore)));
  b.rows.push_back(entry("\uE53A", fmt::format("忽略全部「{}」", dfm_kind_category(issue.kind)),
                         u8(A::IgnoreAllOfKind)));
  return b;
}

void apply_dfm_row_action(std::uint8_t action, const DfmIssue& issue, bool bottom,
                          const std::vector<DfmIssue>& findings, DfmRowMenuOutput& out) {
  switch (static_cast<DfmRowAction>(action)) {
    case DfmRowAction::LocateEdit:
      // Pad ids are positive; a negative id (never made by the checks) locates nothing.
      if (issue.pad_id >= 0) out.locate_pad = static_cast<std::uint32_t>(issue.pad_id);
      // Set even when no pad was stored above: a pad id of -1 gives locate_edit true with
      // locate_pad empty, so the owner has to check both.
      out.locate_edit = true;
      break;
    case DfmRowAction::Ignore:
      out.ignore_keys.push_back(IgnoredIssueKey{issue.pad_id, bottom, issue.kind});
      break;
    case DfmRowAction::IgnoreAllOfKind:
      // Adds one key per finding of that kind, in list order; the clicked finding gets its key
      // through its own place in the list. The keys carry the caller's bottom flag, so the list
      // must hold findings of that one side.
      for (const DfmIssue& f : findings) {
        if (f.kind == issue.kind)
          out.ignore_keys.push_back(IgnoredIssueKey{f.pad_id, bottom, f.kind});
      }
      break;
  }
}

}  // namespace kv
