// Layer and aperture colours and the check highlight's severity maps.
#include "render/scene/scene_colours.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The default kind matches the entries of the ignore list used below, so an issue made without a
// kind can be ignored by pad and side.
DfmIssue issue(std::int32_t pad, DfmSeverity s, DfmIssueKind k = DfmIssueKind::AreaRatio) {
  DfmIssue i;
  i.pad_id = pad;
  i.severity = s;
  i.kind = k;
  return i;
}

TEST(LayerKindColour, Table) {
  using K = LayerKind;
  using S = LayerSide;
  struct Case {
    K kind;
    S side;
    Rgba colour;
  };
  // The fallback for kinds without a colour of their own and for sides that a kind does not cover,
  // such as inner paste. Copper without a side has its own entry instead.
  const Rgba other{0.74f, 0.66f, 0.96f, 0.64f};
  const std::vector<Case> cases = {
      {K::Paste, S::Top, {0.22f, 0.88f, 0.94f, 0.82f}},
      {K::Paste, S::Bottom, {0.64f, 0.90f, 0.21f, 0.82f}},
      {K::Paste, S::Inner, other},
      {K::Copper, S::Top, {0.94f, 0.42f, 0.30f, 0.68f}},
      {K::Copper, S::Bottom, {0.30f, 0.64f, 0.98f, 0.68f}},
      {K::Copper, S::None, {0.86f, 0.68f, 0.32f, 0.60f}},
      {K::SolderMask, S::Top, {0.26f, 0.86f, 0.46f, 0.58f}},
      {K::SolderMask, S::Bottom, {0.92f, 0.42f, 0.78f, 0.58f}},
      {K::SolderMask, S::None, other},
      {K::Silkscreen, S::Top, {0.98f, 0.97f, 0.90f, 0.85f}},
      {K::Silkscreen, S::Bottom, {0.78f, 0.91f, 1.00f, 0.82f}},
      {K::Silkscreen, S::Inner, {0.94f, 0.94f, 0.90f, 0.82f}},
      {K::Silkscreen, S::None, {0.94f, 0.94f, 0.90f, 0.82f}},
      {K::Outline, S::None, {1.00f, 0.68f, 0.30f, 0.92f}},
      {K::Mechanical, S::Top, {0.96f, 0.62f, 0.28f, 0.75f}},
      {K::Assembly, S::Bottom, {0.52f, 0.86f, 0.98f, 0.72f}},
      {K::Courtyard, S::Top, {0.92f, 0.54f, 0.80f, 0.68f}},
      {K::Drill, S::None, {0.76f, 0.62f, 1.00f, 0.78f}},
      {K::PadMaster, S::Top, other},
      {K::DrillDrawing, S::None, other},
      {K::DrillGuide, S::None, other},
      {K::Report, S::None, other},
      {K::Unknown, S::Top, other},
  };
  // The file name carries no layer number. Inner copper, where the name matters, has its own test.
  for (const Case& c : cases)
    EXPECT_EQ(layer_kind_colour(c.kind, c.side, "board.gbr"), c.colour)
        << static_cast<int>(c.kind) << "/" << static_cast<int>(c.side);
}

// The palette index is the layer number minus one, modulo six: 2 and 8 both give 1, and 12 gives
// 5. Digits are joined across letters, so g2l3 reads as 23 and gives 22 mod 6 = 4. Names without a
// usable number, including zero and one too large to hold, take entry 0.
TEST(LayerKindColour, InnerCopperByExtensionNumber) {
  const Rgba palette[6] = {{0.95f, 0.72f, 0.26f, 0.52f}, {0.26f, 0.84f, 0.82f, 0.52f},
                           {0.80f, 0.54f, 0.96f, 0.52f}, {0.95f, 0.48f, 0.66f, 0.52f},
                           {0.56f, 0.84f, 0.40f, 0.52f}, {0.48f, 0.66f, 1.00f, 0.52f}};
  struct Case {
    const char* file;
    int entry;
  };
  for (const Case c :
       {Case{"board.G2", 1}, Case{"board.G8", 1}, Case{"board.GP1", 0}, Case{"board.g12", 5},
        Case{"board.G1", 0}, Case{"board.G7", 0}, Case{"board.gbr", 0}, Case{"board", 0},
        Case{".G3", 0}, Case{"b.G0", 0}, Case{"b.g2l3", 4}, Case{"b.G99999999999999999999", 0}})
    EXPECT_EQ(layer_kind_colour(LayerKind::Copper, LayerSide::Inner, c.file), palette[c.entry])
        << c.file;
}

TEST(LayerColour, MapReplacesTheColourButNotTheAlpha) {
  LayerColourMap map{{"Copper:Top", {255, 0, 0}}};
  // The channels go from 0..255 to 0..1, while the alpha of 0.68 comes from the built-in colour.
  EXPECT_EQ(layer_colour(map, LayerKind::Copper, LayerSide::Top, "a.gtl"), (Rgba{1, 0, 0, 0.68f}));
  EXPECT_EQ(layer_colour(map, LayerKind::Copper, LayerSide::Bottom, "a.gbl"),
            layer_kind_colour(LayerKind::Copper, LayerSide::Bottom, "a.gbl"));
  // Inner copper is looked up with the layer number from the extension: a.g2 leads to L2. The
  // alpha is that of the inner palette.
  map["Copper:Inner:L2"] = {0, 255, 0};
  EXPECT_EQ(layer_colour(map, LayerKind::Copper, LayerSide::Inner, "a.g2"), (Rgba{0, 1, 0, 0.52f}));
}

TEST(StencilApertureColour, DefaultsAndOverrides) {
  LayerColourMap map;
  EXPECT_EQ(stencil_aperture_colour(map, 0), (Rgba{0.38f, 0.72f, 1.00f, 0.94f}));
  EXPECT_EQ(stencil_aperture_colour(map, 1), (Rgba{0.28f, 0.88f, 0.68f, 0.88f}));
  map["StencilAperture:Top"] = {0, 51, 255};
  map["StencilAperture:Bottom"] = {255, 255, 0};
  // 51 / 255 = 0.2. The alphas still differ by side after an override, 0.94 for the top and 0.88
  // for the bottom.
  EXPECT_EQ(stencil_aperture_colour(map, 0), (Rgba{0, 0.2f, 1, 0.94f}));
  EXPECT_EQ(stencil_aperture_colour(map, 7), (Rgba{1, 1, 0, 0.88f}));  // any other side: bottom
}

TEST(CheckHighlight, MostSevereCountedFinding) {
  using Sv = DfmSeverity;
  // An entry needs pad, side and kind to match. Pad 3 is ignored on side 0 and pad 4 on side 1.
  const IgnoredIssues ignored{{3, 0, DfmIssueKind::AreaRatio}, {4, 1, DfmIssueKind::AreaRatio}};
  ReviewHighlightState review;
  review.check_highlight = true;
  // The state holds a pointer, so the list has to outlive it.
  review.ignored = &ignored;
  const std::vector<DfmIssue> top{
      issue(1, Sv::Warning),
      issue(1, Sv::Error),  // error wins
      issue(2, Sv::Warning, DfmIssueKind::WebWidth),
      issue(2, Sv::Warning),  // two warnings
      issue(3, Sv::Error),
      issue(3, Sv::Hint, DfmIssueKind::ManualReview),  // error ignored
      issue(4, Sv::Error),                             // ignored only on the bottom side
  };
  const PadSeverityMap m = pad_issue_severity_map(review, false, top, 0);
  // Ignored findings are removed before the most severe is chosen: pad 3 loses its error and falls
  // back to the hint of another kind.
  EXPECT_EQ(m, (PadSeverityMap{{1, Sv::Error}, {2, Sv::Warning}, {3, Sv::Hint}, {4, Sv::Error}}));
  // A pad whose findings are all ignored is absent from the map, not present with a lower
  // severity.
  EXPECT_FALSE(pad_issue_severity_map(review, false, top, 1).contains(4));

  // The review tab's filters apply only on the review tab.
  review.severity_filter = Sv::Warning;
  // Filtering also comes before the choice. Pad 1 shows its warning although it has an error, and
  // pads 3 and 4 have no warning and disappear.
  EXPECT_EQ(pad_issue_severity_map(review, true, top, 0),
            (PadSeverityMap{{1, Sv::Warning}, {2, Sv::Warning}}));
  EXPECT_EQ(pad_issue_severity_map(review, false, top, 0).at(1), Sv::Error);
  // Cleared so that the next check sees the kind filter alone.
  review.severity_filter.reset();
  review.kind_filter = DfmIssueKind::WebWidth;
  // Pad 2 has the one finding of this kind.
  EXPECT_EQ(pad_issue_severity_map(review, true, top, 0), (PadSeverityMap{{2, Sv::Warning}}));
}

TEST(CheckHighlight, ActiveOnlyOnTheReviewTabOrWithTheSwitch) {
  const std::vector<DfmIssue> top{issue(1, DfmSeverity::Error)};
  const std::vector<DfmIssue> bottom{issue(2, DfmSeverity::Hint)};
  // The tint for warnings comes first, then the one for hints.
  const HighlightTints tints{{0xFF, 0x7A, 0x0C}, {0xAD, 0xBB, 0xFF}};
  ReviewHighlightState review;
  // Neither switch is on in a default state. The maps must be empty even though findings are
  // passed in, and the colours are the defaults, not the tints.
  const CheckHighlight off = issue_highlight_input(review, top, bottom, tints);
  EXPECT_FALSE(off.active);
  EXPECT_TRUE(off.top.empty() && off.bottom.empty());
  const CheckHighlight empty = empty_check_highlight();
  EXPECT_EQ(off.warning_color, empty.warning_color);
  EXPECT_EQ(empty.error_color, (Rgba{235.0f / 255, 95.0f / 255, 95.0f / 255, 0.98f}));
  EXPECT_EQ(empty.warning_color, (Rgba{0.96f, 0.66f, 0.16f, 0.96f}));
  EXPECT_EQ(empty.hint_color, (Rgba{0.35f, 0.72f, 0.96f, 0.94f}));

  // Turns on exactly one of the two switches per pass; either is enough.
  for (const bool on_tab : {true, false}) {
    review.on_review_tab = on_tab;
    review.check_highlight = !on_tab;
    const CheckHighlight h = issue_highlight_input(review, top, bottom, tints);
    EXPECT_TRUE(h.active);
    EXPECT_EQ(h.top, (PadSeverityMap{{1, DfmSeverity::Error}}));
    EXPECT_EQ(h.bottom, (PadSeverityMap{{2, DfmSeverity::Hint}}));
    // Errors keep their fixed colour. For warnings and hints the tint replaces the channels and
    // the default alpha stays.
    EXPECT_EQ(h.error_color, empty.error_color);
    EXPECT_EQ(h.warning_color, (Rgba{1.0f, 0x7A / 255.0f, 0x0C / 255.0f, 0.96f}));
    EXPECT_EQ(h.hint_color, (Rgba{0xAD / 255.0f, 0xBB / 255.0f, 1.0f, 0.94f}));
    // Compares addresses: the function returns a reference into the highlight it is given, so the
    // result must not outlive that object.
    EXPECT_EQ(&severity_colour(h, DfmSeverity::Hint), &h.hint_color);
  }
}

}  // namespace
}  // namespace kv
