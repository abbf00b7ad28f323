// The comparison on real paste layers: a board's own 1:1 openings against the paste layer of
// the same board as reference, as it is and moved, turned a quarter turn and mirrored.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/gerber/parser.h"
#include "core/pads/paste_pads.h"
#include "platform/zip_archive.h"
#include "rules/compare.h"
#include "rules/reference_align.h"
#include "rules/stencil.h"
#include "support/test_paths.h"

namespace kv {
namespace {

struct Board {
  std::vector<PadRecord> pads;
  std::vector<StencilAperture> openings;
  std::vector<Point> anchors;
  BBox box;
};

Board from_layer(const GerberLayer& layer, LayerSide side) {
  Board b;
  b.pads = extract_pads_from_regions(layer, side);
  const StencilSpec spec;
  for (const PadRecord& p : b.pads) {
    PolygonSet outline = {p.outline};
    outline.insert(outline.end(), p.holes.begin(), p.holes.end());
    b.openings.push_back(build_stencil_aperture(
        {.pad = p, .outline = outline, .base_outline = outline, .source = ApertureSource::Manual},
        spec));
    b.anchors.push_back(p.center);
    bbox_add(b.box, p.center);
  }
  return b;
}

Board load_paste(const std::filesystem::path& file, LayerSide side) {
  auto layer = parse_gerber_file(file);
  EXPECT_TRUE(layer) << file;
  return layer ? from_layer(*layer, side) : Board{};
}

// One Gerber file out of a ZIP archive.
Board load_paste_from_zip(const std::filesystem::path& zip, std::string_view entry_suffix,
                          LayerSide side) {
  auto archive = ZipArchive::open(zip);
  EXPECT_TRUE(archive) << zip;
  if (!archive) return {};
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    const auto name = archive->entry_name(i);
    if (!name || !name->ends_with(entry_suffix)) continue;
    std::string text;
    const auto read = archive->read_entry(i, 64u << 20, [&](std::string_view piece) {
      text.append(piece);
      return true;
    });
    EXPECT_TRUE(read) << *name;
    return from_layer(parse_gerber(text, *name), side);
  }
  ADD_FAILURE() << "no entry ending in " << entry_suffix;
  return {};
}

// The own openings against the reference as it is, then moved, turned and mirrored.
void expect_recovered(const Board& own, const Board& ref) {
  // As it is: no shift, every opening consistent.
  const Offset2 off = estimate_reference_offset(own.box, own.anchors, ref.pads);
  EXPECT_NEAR(off.dx, 0.0, 1e-9);
  EXPECT_NEAR(off.dy, 0.0, 1e-9);
  const CompareResult same = compare_with_reference(own.openings, ref.pads, 0.15, 1.0);
  EXPECT_EQ(same.consistent, own.openings.size());
  EXPECT_EQ(same.findings.size(), own.openings.size());

  // Moved, turned and mirrored: the alignment brings it back.
  for (const ReferenceAlignment scramble :
       {ReferenceAlignment{0, false, 12.7, -3.3, 0}, ReferenceAlignment{1, false, -40.0, 25.5, 0},
        ReferenceAlignment{3, true, 7.25, 61.0, 0}}) {
    SCOPED_TRACE(testing::Message()
                 << scramble.quarter_turns << (scramble.mirror ? " mirrored" : ""));
    const auto moved = transform_reference_pads(ref.pads, scramble);
    const ReferenceAlignment found =
        estimate_reference_alignment(own.box, own.anchors, moved, 0.15);
    EXPECT_EQ(found.matched, moved.size());
    const auto aligned = transform_reference_pads(moved, found);
    const CompareResult r = compare_with_reference(own.openings, aligned, 0.15, 1.0);
    EXPECT_EQ(r.consistent, own.openings.size());
    EXPECT_EQ(r.missing, 0u);
    EXPECT_EQ(r.only_ours, 0u);
  }
}

TEST(CompareCorpus, PasteLayerAgainstItselfMovedTurnedAndMirrored) {
  KV_REQUIRE_CORPUS();
  const auto dir = test::corpus_dir() / "simplefoc-easyeda";
  for (const auto& [name, side] :
       {std::pair{"Gerber_TopPasteMaskLayer.GTP", LayerSide::Top},
        std::pair{"Gerber_BottomPasteMaskLayer.GBP", LayerSide::Bottom}}) {
    SCOPED_TRACE(name);
    const Board own = load_paste(dir / name, side);
    ASSERT_GT(own.pads.size(), 20u);
    expect_recovered(own, load_paste(dir / name, side));
  }
}

// A large Altium panel holding two copies of one board (3,000+ pads): a shift by the panel
// pitch lays half of the pads onto the other half, yet only the true alignment matches them all.
TEST(CompareCorpus, TwoUpPanelPasteLayer) {
  KV_REQUIRE_CORPUS();
  const auto zip = test::corpus_dir() / "limesdr-mini-altium-zip" / "LimeSDR_Mini_1v3_DB_DFMr0.zip";
  const Board own = load_paste_from_zip(zip, ".GTP", LayerSide::Top);
  ASSERT_GT(own.pads.size(), 500u);
  expect_recovered(own, load_paste_from_zip(zip, ".GTP", LayerSide::Top));
}

}  // namespace
}  // namespace kv
