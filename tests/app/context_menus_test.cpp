// The context menus' bodies: which entries each shows for its inputs, and the one request a
// click on an entry writes.
#include <gtest/gtest.h>

#include "app/context_menus.h"

namespace kv {
namespace {

using Labels = std::vector<std::string>;

// These entries end the menu whenever something is selected. With nothing selected only the first
// of them remains.
const Labels kTail = {"在此处新增开孔…", "定位居中", "取消选中  Esc"};

// Builds the expected labels in menu order. The count of 3 in the first label is fixed, so
// same_spec fits only an input with three ids of the same size.
Labels aperture_entries(bool same_spec, bool via) {
  Labels l;
  if (same_spec) l.push_back("选中同规格全部 (3)");
  for (const char* s :
       {"确认开孔  Enter", "复制开孔  Ctrl+D", "设为 1:1 原形", "不开孔（排除）", "删除开孔  Del",
        "恢复自动规则", "内缩 -0.02 mm", "内缩 -0.05 mm", "外扩 +0.02 mm", "旋转 90°"}) {
    l.push_back(s);
  }
  if (via) l.push_back("避让过孔");
  l.insert(l.end(), kTail.begin(), kTail.end());
  return l;
}

// Returns the empty string when there is no header row, which is what the case without a selection
// expects.
std::string first_header(const MenuBody& b) {
  for (const MenuRow& r : b.rows) {
    if (r.kind == MenuRowKind::Header) return r.label;
  }
  return {};
}

TEST(CanvasMenu, EntriesFollowTheSelection) {
  struct Case {
    const char* what;
    CanvasMenuInput in;
    std::string header;
    Labels entries;
  };
  CanvasMenuInput one;
  one.selected_count = 1;
  one.header_aperture_id = 17;
  one.same_spec_ids = {17, 18, 19};
  one.via_avoid_offered = true;
  // A group that holds only the opening itself leaves nothing more to select, so the entry for the
  // same size must disappear.
  CanvasMenuInput lonely = one;
  lonely.same_spec_ids = {17};
  lonely.via_avoid_offered = false;
  CanvasMenuInput several;
  several.selected_count = 4;
  several.selected_gerber_count = 2;  // apertures win over raw objects
  CanvasMenuInput objects;
  // The second number of the target is the D-code and appears in the label as D12.
  objects.selected_gerber_count = 1;
  objects.same_dcode_target = std::pair<std::uint64_t, std::uint32_t>{3, 12};
  // Without a same_dcode_target the entry that selects by D-code is missing, whatever the number
  // of objects.
  CanvasMenuInput regions;
  regions.selected_gerber_count = 5;
  Labels object_entries = {"提取为钢网开孔", "选中同层全部 D12"};
  object_entries.insert(object_entries.end(), kTail.begin(), kTail.end());
  Labels region_entries = {"提取为钢网开孔"};
  region_entries.insert(region_entries.end(), kTail.begin(), kTail.end());
  const Case cases[] = {
      {"one aperture in a group, holes", one, "钢网开孔 #17", aperture_entries(true, true)},
      {"alone in its group, no holes", lonely, "钢网开孔 #17", aperture_entries(false, false)},
      {"several apertures and objects", several, "已选 4 个开孔", aperture_entries(false, false)},
      {"one raw flash", objects, "已选 1 个 Gerber 图元", object_entries},
      {"several raw objects", regions, "已选 5 个 Gerber 图元", region_entries},
      {"nothing", CanvasMenuInput{}, "", Labels{"在此处新增开孔…"}},
  };
  for (const Case& c : cases) {
    const MenuBody b = canvas_menu_body(c.in);
    EXPECT_EQ(b.min_width, 176.0f);
    EXPECT_EQ(first_header(b), c.header) << c.what;
    EXPECT_EQ(menu_entry_labels(b), c.entries) << c.what;
  }
}

TEST(CanvasMenu, AClickWritesOnlyItsChoice) {
  CanvasMenuInput in;
  in.selected_count = 1;
  in.header_aperture_id = 5;
  in.same_spec_ids = {5, 6};
  in.via_avoid_offered = true;
  const MenuBody b = canvas_menu_body(in);
  struct Case {
    const char* label;
    CanvasMenuChoice want;
  };
  // Each expected choice sets one field and leaves the others at their defaults. Comparing whole
  // choices therefore also catches an action that writes a second field.
  CanvasMenuChoice select, shrink, grow, del, add;
  select.select_ids = std::vector<std::uint32_t>{5, 6};
  shrink.size_offset_mm = -0.05;
  grow.size_offset_mm = 0.02;
  del.delete_ = true;
  add.add_here = true;
  for (const Case& c :
       {Case{"选中同规格全部 (2)", select}, Case{"内缩 -0.05 mm", shrink},
        Case{"外扩 +0.02 mm", grow}, Case{"删除开孔  Del", del}, Case{"在此处新增开孔…", add}}) {
    const auto action = menu_action_of(b, c.label);
    ASSERT_TRUE(action) << c.label;
    // A fresh choice for each label keeps one click from hiding what another failed to write.
    CanvasMenuChoice got;
    apply_canvas_menu_action(*action, in, got);
    EXPECT_EQ(got, c.want) << c.label;
  }
  CanvasMenuInput objects;
  objects.selected_gerber_count = 1;
  objects.same_dcode_target = std::pair<std::uint64_t, std::uint32_t>{2, 11};
  CanvasMenuChoice got;
  apply_canvas_menu_action(*menu_action_of(canvas_menu_body(objects), "选中同层全部 D11"), objects,
                           got);
  // The action takes its target from the input, so the same input that built the menu has to be
  // passed when it is applied.
  EXPECT_EQ(got.select_dcode, objects.same_dcode_target);
}

TEST(LayerRowMenu, SourcesColoursAndOverlays) {
  LayerRowMenuInput in;
  in.layer_index = 4;
  in.colour_key = "Paste:Top";
  in.role_name = "顶层锡膏";
  in.row_rect = {10, 200, 250, 222};
  EXPECT_EQ(menu_entry_labels(layer_row_menu_body(in)),
            (Labels{"用作顶层开孔", "用作底层开孔", "修改图层颜色", "叠加显示此层"}));
  // Each flag changes one thing: the top source entry turns into its cancel form, a stored colour
  // adds the reset entry, and an overlaid layer offers hiding instead of showing.
  in.is_top_source = true;
  in.colour_stored = true;
  in.overlaid = true;
  const MenuBody b = layer_row_menu_body(in);
  EXPECT_EQ(menu_entry_labels(b),
            (Labels{"取消顶层开孔", "用作底层开孔", "修改图层颜色", "恢复默认颜色", "隐藏叠加层"}));
  EXPECT_EQ(b.rows[0].tooltip, "取消该层的顶层开孔来源并清空顶层开孔（Ctrl+Z 可恢复）");
  // Rows are not the same as entries: the reset entry is fourth among the labels but sits at row 4
  // counted from zero, because a row that is not an entry comes before it.
  EXPECT_TRUE(b.rows[4].glyph.empty());  // "恢复默认颜色" is text only

  // One request object collects all clicks below, so each check looks only at the field its own
  // click writes.
  OutlinerRequests r;
  apply_layer_row_action(*menu_action_of(b, "取消顶层开孔"), in, r);
  // Side 0 is the top and 1 the bottom, here and in the source request below.
  EXPECT_EQ(r.cancel_source, 0);
  apply_layer_row_action(*menu_action_of(b, "用作底层开孔"), in, r);
  ASSERT_TRUE(r.use_layer_source);
  EXPECT_EQ(r.use_layer_source->side, 1);
  EXPECT_EQ(r.use_layer_source->layer, 4u);
  apply_layer_row_action(*menu_action_of(b, "修改图层颜色"), in, r);
  ASSERT_TRUE(r.open_colour_picker);
  EXPECT_EQ(r.open_colour_picker->key, "Paste:Top");
  EXPECT_EQ(r.open_colour_picker->title, "顶层锡膏");
  // The picker opens beside the row: its right edge 250 plus 6, level with its top edge at 200.
  EXPECT_EQ(r.open_colour_picker->position, (std::array<float, 2>{256, 200}));
  apply_layer_row_action(*menu_action_of(b, "恢复默认颜色"), in, r);
  EXPECT_EQ(r.reset_colour, "Paste:Top");
  apply_layer_row_action(*menu_action_of(b, "隐藏叠加层"), in, r);
  EXPECT_EQ(r.toggle_overlay, 4u);
}

TEST(ApertureRowMenu, WireframeEntryFlipsAndRebuildsTheScene) {
  // Side 1 is the bottom, which the labels for clearing and colouring have to name.
  ApertureRowMenuInput in{1, {0, 40, 200, 60}};
  bool wireframe = false;
  // The value does not matter, only that one is present: the click must clear it so that the scene
  // is built again in the new style.
  std::optional<std::uint64_t> fingerprint = 77;
  MenuBody b = aperture_row_menu_body(in, wireframe);
  EXPECT_EQ(menu_entry_labels(b), (Labels{"重新生成开孔  F5", "还原初始开孔", "清空底层开孔",
                                          "清空全部开孔", "仅边框显示", "修改底层开孔颜色"}));
  OutlinerRequests r;
  apply_aperture_row_action(*menu_action_of(b, "仅边框显示"), in, r, wireframe, fingerprint);
  EXPECT_TRUE(wireframe);
  EXPECT_FALSE(fingerprint);
  // The body is built from the flag as it is now, so it has to be made again for the entry to show
  // the opposite action.
  b = aperture_row_menu_body(in, wireframe);
  const auto flip = menu_action_of(b, "切换为实心显示");
  ASSERT_TRUE(flip);
  EXPECT_FALSE(menu_action_of(b, "仅边框显示"));
  apply_aperture_row_action(*menu_action_of(b, "清空底层开孔"), in, r, wireframe, fingerprint);
  // The request carries the side of the menu's input, not a fixed one.
  EXPECT_EQ(r.cancel_source, 1);
  apply_aperture_row_action(*menu_action_of(b, "修改底层开孔颜色"), in, r, wireframe, fingerprint);
  ASSERT_TRUE(r.open_colour_picker);
  // The key names the openings of one side, so each side keeps a colour of its own.
  EXPECT_EQ(r.open_colour_picker->key, "StencilAperture:Bottom");
  EXPECT_EQ(r.open_colour_picker->title, "底层开孔");
}

TEST(DfmRowMenu, IgnoringAllOfAKindTakesEveryFindingOfItOnTheSide) {
  auto issue = [](std::int32_t id, DfmIssueKind k) {
    DfmIssue i;
    i.pad_id = id;
    i.kind = k;
    return i;
  };
  // The side's findings that are not waived, also those the review filters hide.
  const std::vector<DfmIssue> findings = {issue(3, DfmIssueKind::AreaRatio),
                                          issue(4, DfmIssueKind::WebWidth),
                                          issue(9, DfmIssueKind::AreaRatio)};
  // The clicked finding is the last in the list, so the expected keys show that earlier ones of
  // the same kind are taken too.
  const DfmIssue clicked = findings[2];
  const MenuBody b = dfm_row_menu_body(clicked);
  EXPECT_EQ(menu_entry_labels(b),
            (Labels{"定位并编辑该焊盘", "忽略此项", "忽略全部「面积比不足」"}));
  DfmRowMenuOutput out;
  apply_dfm_row_action(*menu_action_of(b, "忽略全部「面积比不足」"), clicked, true, findings, out);
  // Findings 3 and 9 share the clicked kind and come in list order, while 4 has another kind and
  // stays. The side flag passed in goes into each key, because a pad id alone does not say which
  // side is meant.
  EXPECT_EQ(out.ignore_keys, (std::vector<IgnoredIssueKey>{{3, true, DfmIssueKind::AreaRatio},
                                                           {9, true, DfmIssueKind::AreaRatio}}));
  // A new output is needed here: the keys from the click before would still be in the old one and
  // the check for no keys would fail.
  DfmRowMenuOutput locate;
  apply_dfm_row_action(*menu_action_of(b, "定位并编辑该焊盘"), clicked, true, findings, locate);
  EXPECT_EQ(locate.locate_pad, 9u);
  EXPECT_TRUE(locate.locate_edit);
  EXPECT_TRUE(locate.ignore_keys.empty());
  EXPECT_STREQ(dfm_kind_category(DfmIssueKind::ManualReview), "需人工确认");
  EXPECT_STREQ(dfm_kind_category(DfmIssueKind::Duplicate), "重孔/重叠");
}

}  // namespace
}  // namespace kv
