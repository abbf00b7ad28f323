#pragma once
// Stacked panel sections: a 26-point header bar in the section-header colour with a caret, a
// title in the eyebrow style and an optional right-aligned hint, whose body opens and closes
// with ImGui's animation time (eased); and the same bar as a fixed card title with an icon
// and controls on the right.
//
// A section's open flag and body height live in the storage of the ImGui window that draws
// it, under the window's id stack combined with the section id, so the same id in two
// containers gives two sections. GUI thread only.
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/widgets/function_ref.h"

namespace kv::ui {

inline constexpr float kSectionHeaderHeight = 26.0f;
inline constexpr float kSectionHeaderInset = 12.0f;
inline constexpr float kSectionBodyMarginX = 10.0f;
inline constexpr float kSectionBodyMarginY = 6.0f;
inline constexpr float kSectionCaretSize = 11.0f;
inline constexpr float kSectionHintSize = 12.0f;
inline constexpr float kCardIconSize = 13.0f;
// The body height an opening section assumes before its body was ever drawn.
inline constexpr float kSectionFirstBodyHeight = 10.0f;

// Draws the header and, while open or animating, `body` (at most once per frame).
void collapsible_section(std::string_view id, std::string_view title, bool default_open,
                         std::optional<std::string_view> hint, FunctionRef<void()> body);

// A header bar that does not react to clicks; `trailing` draws its controls, which line up
// from the right end (placed from the width they took the frame before).
void section_card(std::string_view title, std::optional<std::string_view> icon,
                  FunctionRef<void()> trailing);

// The section state as stored (for tests and for panels that show a section's state).
struct SectionState {
  bool open = false;
  std::optional<float> body_height;
};
std::optional<SectionState> stored_section_state(std::string_view id);
// The openness (0 closed .. 1 open) the section was drawn with in its last frame.
float section_openness(std::string_view id);

// The sections of the inspector tabs and the two panel title cards.
enum class InspectorTabName { Stencil, Pad, Review, Output };
struct SectionSpec {
  InspectorTabName tab;
  std::string_view id;
  std::string_view title;  // "{}" stands for the number of ignored findings
  bool default_open;
};
inline constexpr SectionSpec kInspectorSections[] = {
    {InspectorTabName::Stencil, "sec_stencil_params", "钢片工艺参数", true},
    {InspectorTabName::Stencil, "sec_cn_cmd", "中文智能指令 (执行前预览)", false},
    {InspectorTabName::Stencil, "sec_customers", "工艺方案库", false},
    {InspectorTabName::Stencil, "sec_step_regions", "阶梯钢网区域", false},
    {InspectorTabName::Stencil, "sec_pip_calc", "通孔回流 (PIP) 计算", false},
    {InspectorTabName::Stencil, "sec_dual_process", "双工艺 (红胶 + 锡膏)", false},
    {InspectorTabName::Stencil, "sec_multi_merge", "多款异形合拼", false},
    {InspectorTabName::Pad, "kv_pad_tpl_sec", "异形开孔模板库", true},
    {InspectorTabName::Pad, "kv_pad_xf_sec", "尺寸与位置微调", true},
    {InspectorTabName::Pad, "kv_pad_adv_sec", "按尺寸自动架桥", false},
    {InspectorTabName::Review, "kv_dfm_thresh_sec", "审查阈值设置", false},
    {InspectorTabName::Review, "kv_dfm_ignored_sec", "已忽略 / 豁免 ({})", false},
    {InspectorTabName::Output, "kv_out_cut_opts", "切割选项", false},
};
struct CardSpec {
  std::string_view title;
  std::string_view icon;
};
inline constexpr CardSpec kInspectorCard{"属性检查器", "\uE434"};
inline constexpr CardSpec kOutlinerCard{"图层大纲", "\uE466"};

}  // namespace kv::ui
