// The compare-area filter of the apertures and the section plane of the 3-D view.
#include "render/scene/scene_job_inputs.h"

#include <gtest/gtest.h>

#include "support/stencil_builders.h"

namespace kv {
namespace {

TEST(CompareFilter, BoxAndIgnoreAreasWithInclusiveBounds) {
  std::vector<StencilAperture> list;
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0})
    list.push_back(test::copy_opening(test::rect_pad(0, x, 1, 0.5, 0.5)));
  for (std::size_t i = 0; i < list.size(); ++i) list[i].pad.id = static_cast<std::uint32_t>(i + 1);
  auto ids = [](const std::vector<StencilAperture>& v) {
    std::vector<std::uint32_t> out;
    for (const StencilAperture& a : v) out.push_back(a.pad.id);
    return out;
  };
  const std::array<double, 4> box{2, 0, 4, 1};     // x 2..4, the edges included
  const std::array<double, 4> ignore{3, 1, 3, 1};  // exactly pad 3's centre
  EXPECT_EQ(ids(filter_apertures_for_compare(list, std::nullopt, {})),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ids(filter_apertures_for_compare(list, box, {})),
            (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(ids(filter_apertures_for_compare(list, box, {&ignore, 1})),
            (std::vector<std::uint32_t>{2, 4}));
  // Copied whole.
  const auto kept = filter_apertures_for_compare(list, box, {});
  EXPECT_EQ(kept[0].outline, list[1].outline);
  EXPECT_EQ(kept[0].pad.center, list[1].pad.center);
}

TEST(SectionCut, FromThePercentageOfTheBoardBox) {
  EXPECT_EQ(section_cut_y(BBox{0, 10, 5, 30}, true, 25.0f), 15.0f);
  EXPECT_EQ(section_cut_y(BBox{0, 10, 5, 30}, false, 25.0f), std::nullopt);
  EXPECT_EQ(section_cut_y(BBox{}, true, 25.0f), std::nullopt);  // empty box: no plane
}

}  // namespace
}  // namespace kv
