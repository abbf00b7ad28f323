// The shared widgets in a real window, both themes: sections, a card, buttons, toggles,
// fields, a window frame, text styles with Chinese, and every icon role. Writes
// widget_gallery_dark.png and widget_gallery_light.png (look at them) and probes colours at
// the places the gallery put things.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "support/ui/gl_window.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icon_roles.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/drag_value.h"
#include "ui/widgets/sections.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/toggle_row.h"
#include "ui/widgets/window_frame.h"

namespace kv::ui {
namespace {

// The four windows share this area by fixed coordinates: x 0 to 360, 370 to 790, and from 800 the
// tool window above the icon sheet. The screenshot must come back at exactly this size, so a
// change here means moving the windows too.
constexpr int kWidth = 1400;
constexpr int kHeight = 900;

// Where the gallery put the things the probes look at.
struct Marks {
  ImVec2 selected_button;  // top-left of the selected icon button
  ImVec2 checked_box;      // top-left of a checked toggle row
  ImVec2 header;           // a point on a closed section's header, away from text
  ImVec2 blank;            // empty panel
  ImRect heading;          // the Chinese heading text
  // The placement window_rect returned, in screen coordinates.
  ImRect tool_window;
};

// State that outlives a frame. The widgets edit these fields by reference, and the marks are
// written again on each frame, so after the last one they describe the picture that is read back.
struct Gallery {
  bool grid = true;
  bool crosshair = false;
  bool rulers = true;
  float thickness = 0.12f;
  float shrink = 1.0f;
  int dcode = 10;
  // UTF-8 text. InputText receives sizeof this array as its limit, so edits stay inside it with
  // the terminator.
  char note[64] = "BGA 焊盘 0.25mm";
  // Raised before anything is drawn, so it reads 1 during the first frame.
  int frames = 0;
  Marks marks;
};

// The enum value indexes text_styles directly, so the order of TextStyle and of that array must
// agree. Font and colour are both popped before returning, and the text stays the last item, which
// lets a caller ask for its rectangle.
void text_in(TextStyle style, const char* text, Color32 color) {
  const TextStyleFont f = gui_style().text_styles[static_cast<int>(style)];
  const FontRef font = ui_font(f.family, f.size);
  ImGui::PushFont(font.font);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(color));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void inspector_column(Gallery& g) {
  const DesignTokens& t = design_tokens();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({360, static_cast<float>(kHeight)});
  // Begin reads padding and rounding, so both are pushed before it and popped right after. Content
  // and later windows then use the theme's own values.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("kv_right_insp_scroll", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar(2);
  section_card(kInspectorCard.title, kInspectorCard.icon, [&] {
    ImGui::PushStyleColor(ImGuiCol_Button, to_imgui_vec4(t.button_opened.fill));
    ImGui::SmallButton("Beta");
    ImGui::PopStyleColor();
  });
  collapsible_section("sec_stencil_params", "钢片工艺参数", true, std::nullopt, [&] {
    // Taken just before the first row, which is the checked one; the probe needs g.grid to stay
    // true. If this body did not run, the mark would remain (0, 0).
    g.marks.checked_box = ImGui::GetCursorScreenPos();
    toggle_row(g.grid, "显示 2D 点阵网格");
    toggle_row(g.crosshair, "显示全屏十字线");
    toggle_row(g.rulers, "显示 2D 实时 XY 坐标标尺");
    // Moves the plain text down to the baseline of the framed field that follows on the same line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("钢片厚度");
    // A fixed offset from the window's left edge, so both number fields line up whatever the width
    // of their labels.
    ImGui::SameLine(120);
    sized_drag_value(64, [&] {
      return ImGui::DragFloat("##thk", &g.thickness, 0.001f, 0.03f, 0.5f, "%.3f mm");
    });
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("X 缩放");
    ImGui::SameLine(120);
    sized_drag_value(
        48, [&] { return ImGui::DragFloat("##shx", &g.shrink, 0.01f, 0.5f, 1.5f, "%.2f"); });
    // A tiny negative width stretches the field to the right edge of the content area.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##note", g.note, sizeof g.note);
  });
  // The cursor now stands where the next section starts, so 6 pixels further down falls inside its
  // header. That section has a short title and no trailing text, which leaves x = 300 plain.
  g.marks.header = ImVec2(300, ImGui::GetCursorScreenPos().y + 6);
  collapsible_section("sec_cn_cmd", "中文智能指令 (执行前预览)", false, std::nullopt, [] {});
  collapsible_section("sec_step_regions", "阶梯钢网区域", false, "3 个区域", [] {});
  collapsible_section("kv_pad_tpl_sec", "异形开孔模板库", true, "20 种", [&] {
    ImGui::TextWrapped("%s", "为选中的焊盘套用异形开孔模板（防锡珠、防立碑、架桥）。");
    // Read after the wrapped text, so the mark follows however many lines it takes. The selected
    // button has to come directly next.
    g.marks.selected_button = ImGui::GetCursorScreenPos();
    icon_button(true, "\uE466", "图层");
    ImGui::SameLine();
    icon_button(false, "\uE1D6", "焊盘");
    ImGui::SameLine();
    tinted_icon_button(true, rgb(0x3C, 0x8C, 0xFF), "\uE4E0", "校核高亮");
    ImGui::SameLine();
    tinted_icon_button(true, rgb(0xE8, 0x9C, 0x24), "\uE4E0", "校核高亮");
    ImGui::SameLine();
    tinted_icon_button(false, rgb(0x3C, 0x8C, 0xFF), "\uE602", "线框");
    ImGui::SameLine();
    toolbar_icon_button("\uE08A", true, "撤销 (Ctrl+Z)");
    ImGui::SameLine();
    toolbar_icon_button("\uE08C", false, "重做 (Ctrl+Y)");
  });
  collapsible_section("kv_out_cut_opts", "切割选项", false, "DXF · 圆弧", [] {});
  // Halfway across the 360 pixel panel and 60 below the last section. Anything added under the
  // sections could cover this point.
  g.marks.blank = ImVec2(180, ImGui::GetCursorScreenPos().y + 60);
  ImGui::End();
}

void middle_column(Gallery& g) {
  const DesignTokens& t = design_tokens();
  ImGui::SetNextWindowPos({370, 0});
  ImGui::SetNextWindowSize({420, static_cast<float>(kHeight)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("middle", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar();
  // Saved before the heading moves the cursor; it becomes the top-left corner of the heading mark.
  const ImVec2 h0 = ImGui::GetCursorScreenPos();
  text_in(TextStyle::Heading1, "钢网智能开孔系统", t.text_strong);
  // The item queries describe the last submitted item, so nothing may be drawn between the heading
  // and this line.
  g.marks.heading =
      ImRect(h0, ImVec2(h0.x + ImGui::GetItemRectSize().x, ImGui::GetItemRectMax().y));
  text_in(TextStyle::Heading2, "Heading 2 · 开孔规则", t.text_strong);
  text_in(TextStyle::Heading, "Heading · 焊盘精调", t.text_default);
  text_in(TextStyle::Heading4, "Heading 4 · 审查阈值设置", t.text_default);
  text_in(TextStyle::Body, "Body 12.5 · 面积比不足 0.66 (×1.5)…", t.text_default);
  text_in(TextStyle::Small, "Small 12 · 提示：按住 Shift 拖入单个 Gerber", t.text_muted);
  // The temporary string lives until the end of the full statement, so its c_str() is valid
  // throughout the call.
  text_in(TextStyle::Eyebrow, unicode_upper("eyebrow · 统计").c_str(), t.text_muted);
  text_in(TextStyle::Monospace, "Monospace 0402 R1 (0.50, 0.25) mm", t.info_text_color);
  ImGui::Separator();
  ImGui::Button(icon_text("\uE256", "打开 Gerber 文件夹 (Ctrl+O)").c_str());
  ImGui::SameLine();
  ImGui::Button(icon_text("\uEAF0", "导出").c_str());
  ImGui::PushStyleColor(ImGuiCol_Button, to_imgui_vec4(t.button_blue.fill));
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(t.button_blue.text));
  ImGui::Button(icon_text("\uE3D0", "开始自动开孔").c_str());
  ImGui::PopStyleColor(2);
  ImGui::SameLine();
  ImGui::BeginDisabled();
  ImGui::Button(icon_text("\uE248", "保存工程").c_str());
  ImGui::EndDisabled();
  ImGui::Separator();
  const FontRef body = ui_font(FontFamily::Proportional, 12.5f);
  // The sample holds the search word in both upper and lower case.
  const TextJob job =
      highlight_search_matches("R0402×4 BGA 焊盘 bga", "bga", body, t.text_default, !t.is_light);
  // Painting into the draw list does not advance the layout. The cursor is read first, then Dummy
  // reserves the job's size so the next item lands below it.
  paint_text_job(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), job);
  ImGui::Dummy(text_job_size(job));
  const std::string elided =
      elide_file_name("limesdr_mini_top_paste_layer.gtp", " (参考)", body, 200);
  ImGui::TextUnformatted(elided.c_str());
  ImGui::SetNextItemWidth(160);
  ImGui::InputInt("D 码", &g.dcode);
  // This is the third pass of the frame loop. OpenPopup and BeginPopup are both called inside this
  // window because the popup id depends on the current id stack.
  if (g.frames == 3) ImGui::OpenPopup("kv_canvas_ctx");  // once every window exists
  // Applies to the popup alone: BeginPopup discards the pending position when the popup is closed,
  // so it does not leak to the next window.
  ImGui::SetNextWindowPos({420, 560});
  if (ImGui::BeginPopup("kv_canvas_ctx")) {
    ImGui::TextDisabled("已选 3 个开孔");
    ImGui::Separator();
    ImGui::MenuItem(icon_text("\uE182", "确认开孔").c_str(), "Enter");
    ImGui::MenuItem(icon_text("\uE1CA", "复制开孔").c_str(), "Ctrl+D");
    ImGui::MenuItem(icon_text("\uE4A6", "删除开孔").c_str(), "Del");
    ImGui::MenuItem(icon_text("\uE036", "旋转 90°").c_str());
    ImGui::EndPopup();
  }
  ImGui::End();
}

void tool_window(Gallery& g) {
  const DesignTokens& t = design_tokens();
  // This id, not the window name, links the placement, the drag bar and the maximise button.
  const ImGuiID id = window_frame_id("kv_dcode_table_drag");
  const WindowPlacement p =
      window_rect(ImGui::GetCurrentContext(), id, {800, 0}, {1400, 420}, 560, 300);
  g.marks.tool_window = ImRect(p.min, p.max);
  ImGui::SetNextWindowPos(p.min);
  ImGui::SetNextWindowSize(p.size);
  ImGui::Begin("kv_dcode_table", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  // Takes the same area and size arguments as window_rect above, so keep the two calls in step.
  // The cursor then goes back to the start of the bar, and the title and buttons are drawn over
  // it.
  window_drag_bar_maximisable(id, 24, {800, 0}, {1400, 420}, 560, 300);
  ImGui::SetCursorScreenPos(bar);
  ImGui::PushFont(ui_font(FontFamily::Icon, 17).font);
  ImGui::TextColored(to_imgui_vec4(t.info_text_color), "%s", "\uE476");
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("D 码表 & 钻孔表");
  // Measured from the current width, so the two buttons stay near the right edge when the window
  // is resized.
  ImGui::SameLine(p.size.x - 70);
  window_maximise_button(id);
  ImGui::SameLine();
  icon_button(false, "\uE4F6", "关闭");
  ImGui::Separator();
  if (ImGui::BeginTable("kv_dcode_rows", 3,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
    ImGui::TableSetupColumn("D 码");
    ImGui::TableSetupColumn("形状");
    ImGui::TableSetupColumn("数量");
    ImGui::TableHeadersRow();
    const char* rows[][3] = {{"D10", "圆形 Ø0.25", "128"},
                             {"D11", "矩形 0.50×0.30", "64"},
                             {"D12", "长圆 1.20×0.60", "12"}};
    for (const auto& r : rows) {
      ImGui::TableNextRow();
      for (int c = 0; c < 3; ++c) {
        ImGui::TableSetColumnIndex(c);
        ImGui::TextUnformatted(r[c]);
      }
    }
    ImGui::EndTable();
  }
  ImGui::End();
}

// Draws straight into the window's draw list on a grid of 8 columns, 72 by 38 pixels a cell. Icon
// 10 lands in column 2, row 1, at origin + (144, 38). Eight columns take 576 of the 600 pixels.
// The layout knows nothing of this content, so rows past the bottom are clipped, not scrolled to.
void icon_sheet() {
  const DesignTokens& t = design_tokens();
  ImGui::SetNextWindowPos({800, 430});
  ImGui::SetNextWindowSize({600, 470});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("icons", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const FontRef icon = ui_font(FontFamily::Icon, 14.5f);
  const FontRef label = ui_font(FontFamily::Proportional, 12.0f);
  int i = 0;
  for (const IconRole& role : icon_roles()) {
    const float x = origin.x + static_cast<float>(i % 8) * 72.0f;
    const float y = origin.y + static_cast<float>(i / 8) * 38.0f;
    const std::string glyph = utf8_of(role.code_point);
    list->AddText(icon.font, icon.size, {x, y}, to_imgui(t.text_strong), glyph.c_str());
    // At least four upper-case hex digits, such as E466.
    const std::string code = fmt::format("{:04X}", static_cast<unsigned>(role.code_point));
    list->AddText(label.font, label.size, {x + 20, y + 1}, to_imgui(t.text_muted), code.c_str());
    // Cut to 11 characters to suit the narrow cell; shorter names are kept whole. The std::string
    // copy supplies the terminator that AddText needs.
    const std::string name(role.glyph.substr(0, 11));
    list->AddText(label.font, 10.0f, {x, y + 18}, to_imgui(t.text_readonly), name.c_str());
    ++i;
  }
  ImGui::End();
}

void draw_gallery(Gallery& g) {
  ++g.frames;
  inspector_column(g);
  middle_column(g);
  tool_window(g);
  icon_sheet();
}

// Channels within 3 of the expected (opaque) colour.
void expect_pixel(const test::Screenshot& shot, ImVec2 at, Color32 expected, const char* what) {
  const std::uint8_t* p = shot.pixel(static_cast<int>(at.x), static_cast<int>(at.y));
  const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
  // A non-fatal check, so one wrong colour does not hide the later probes. The int casts make the
  // bytes print as numbers instead of characters.
  EXPECT_TRUE(near(p[0], expected.r) && near(p[1], expected.g) && near(p[2], expected.b))
      << what << " at (" << at.x << ", " << at.y << "): got " << int(p[0]) << "," << int(p[1])
      << "," << int(p[2]) << " want " << int(expected.r) << "," << int(expected.g) << ","
      << int(expected.b);
}

// Pixels in the rectangle that differ clearly from the background colour.
int ink_pixels(const test::Screenshot& shot, const ImRect& r, Color32 background) {
  int n = 0;
  for (int y = static_cast<int>(r.Min.y); y < static_cast<int>(r.Max.y); ++y) {
    for (int x = static_cast<int>(r.Min.x); x < static_cast<int>(r.Max.x); ++x) {
      const std::uint8_t* p = shot.pixel(x, y);
      // Adds 1 when the three channel differences sum to more than 60: 20 on each channel is not
      // counted, 21 on each is. Faint antialiased edges are thus left out.
      n += std::abs(p[0] - background.r) + std::abs(p[1] - background.g) +
               std::abs(p[2] - background.b) >
           60;
    }
  }
  return n;
}

class WidgetGallery : public ::testing::TestWithParam<ThemePreference> {};

TEST_P(WidgetGallery, BothThemesLookAsTheTokensSay) {
  test::GlWindow window(kWidth, kHeight, "kv_widget_gallery");
  ASSERT_TRUE(window.ok()) << window.error();
  // The theme is set before the tokens are read, since the clear colour, the file name and the
  // expected colours come from them.
  set_theme_preference(GetParam(), window.context());
  const DesignTokens& t = design_tokens(window.context());
  const ImVec4 clear = to_imgui_vec4(t.page_bg_color);
  Gallery g;
  // Twelve frames let the layout settle and leave time for the popup opened on frame 3 to appear
  // in the picture.
  for (int i = 0; i < 12; ++i) window.frame([&] { draw_gallery(g); }, clear);
  const test::Screenshot shot = window.read_pixels();
  const char* name = t.is_light ? "widget_gallery_light.png" : "widget_gallery_dark.png";
  // Written before the probes, so a failed colour check still leaves an image to look at.
  ASSERT_TRUE(test::write_png(test::screenshot_dir() / name, shot));
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);

  expect_pixel(shot, g.marks.blank, t.panel_bg_color, "panel");
  // The offsets stay close to the left edge, on the fill and clear of the glyph; the checkbox
  // probe below does the same.
  expect_pixel(shot, {g.marks.selected_button.x + 3, g.marks.selected_button.y + 11},
               t.selection_bg_fill, "selected icon button");
  expect_pixel(shot, {g.marks.checked_box.x + 2, g.marks.checked_box.y + 9}, t.button_blue.fill,
               "checked toggle");
  expect_pixel(shot, g.marks.header, t.section_header_color, "section header");
  // The heading sits directly on the panel, so that colour is the background. A heading that drew
  // nothing would count 0.
  EXPECT_GT(ink_pixels(shot, g.marks.heading, t.panel_bg_color), 400)
      << "the Chinese heading has glyphs";
  EXPECT_GT(g.marks.tool_window.GetWidth(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Themes, WidgetGallery,
                         ::testing::Values(ThemePreference::Dark, ThemePreference::Light),
                         [](const auto& info) {
                           // Becomes the end of the test name, which gtest limits to letters,
                           // digits and underscores and requires to be unique.
                           return info.param == ThemePreference::Dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kv::ui
