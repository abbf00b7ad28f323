// Scene fingerprints: SipHash-1-3, the byte streams of both fingerprints, and which inputs
// reach them.
#include "render/scene/fingerprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/siphash.h"

namespace kv {
namespace {

// Bytes from a text of hexadecimal pairs; spaces are ignored.
std::string bytes(std::string_view hex) {
  std::string out;
  int nibbles = 0;
  unsigned v = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    // The text must use lower-case digits, because anything above '9' is counted from 'a'. For
    // "4f", v goes from 4 to 4 * 16 + 15 = 79, which is the byte 4f.
    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(v));
      nibbles = 0;
      v = 0;
    }
  }
  // A digit left without a partner at the end is dropped, so the text needs an even number of
  // digits.
  return out;
}

// Eight bytes of v, lowest first, whatever the byte order of the machine: 0x0102 gives 02 01 and
// six zeros. The two-dimensional test needs it for mesh addresses, which are known only at run
// time and cannot stand in a hexadecimal text.
std::string le64(std::uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// The bytes 00 01 02 ... of length n, empty for n = 0. Beyond 256 bytes the values would start
// again at 00; the tests here stay at 64 or below.
std::string counting(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// SipHash consumes words of eight bytes and packs the remainder, together with the length, into a
// last word. Lengths such as 7, 8 and 9 therefore test a full tail, an empty tail and a tail of
// one byte.
TEST(SipHash13, ReferenceVectors) {
  // SipHash-1-3, both keys zero, over the bytes 00 01 02 ... (n bytes), as computed by an
  // independent implementation (the string hash of the Python runtime with its key zeroed).
  const std::pair<std::size_t, std::uint64_t> vectors[] = {
      {1, 0x68a914128e01e473},  {2, 0x010bac45c41e3669},  {3, 0x4d4c9a4a8ef6e0ad},
      {7, 0x2f098ab0c751325a},  {8, 0xead411e67ebe2eea},  {9, 0x75927f9d95124362},
      {15, 0xf30eb725bb91c9ea}, {16, 0x8972188433a5c5b7}, {17, 0x4883c49a2c009c1d},
      {31, 0x169739443111d49b}, {32, 0x31ef8061c910629b}, {63, 0x385d3e39e5f37359},
      {64, 0x75e05fd5bbc870c6},
  };
  for (const auto& [n, expected] : vectors) {
    EXPECT_EQ(siphash13(counting(n)), expected) << n;
    // The incremental hasher is held against the same constant as the one-call function, so an
    // error common to both would still show.
    SipHasher13 h;
    h.write(counting(n));
    EXPECT_EQ(h.finish(), expected) << n;
  }
  // The keyed SipHash-2-4 vectors of the algorithm's authors (key 00 01 .. 0f).
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  // k0 and k1 are the sixteen key bytes read as two little-endian words, and the last two
  // arguments are the round counts 2 and 4. Lengths 0, 1 and 15 cover an empty message, a lone
  // byte, and one full word followed by the longest tail of seven bytes.
  EXPECT_EQ(siphash(counting(0), k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(counting(1), k0, k1, 2, 4), 0x74f839c593dc67fdULL);
  EXPECT_EQ(siphash(counting(15), k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(SipHash13, PiecewiseWritesEqualOneWrite) {
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string s = counting(n);
    // Steps of 3 share no factor with the word size of 8, so for the longer strings the cut falls
    // on every offset within a word. Cut 0 makes the first write empty, and cut == n, reached when
    // n is a multiple of 3, makes the second one empty; neither may disturb the state.
    for (std::size_t cut = 0; cut <= n; cut += 3) {
      SipHasher13 h;
      h.write(std::string_view(s).substr(0, cut));
      h.write(std::string_view(s).substr(cut));
      EXPECT_EQ(h.finish(), siphash13(s)) << n << " cut at " << cut;
    }
  }
}

// Base input of the three-dimensional tests. Fields not set here, such as the review state and the
// finding counts, keep their defaults, so highlighting is off and the stream has no filter fields.
Scene3dFingerprintInputs sample3d(const std::vector<StepRegion>& steps) {
  Scene3dFingerprintInputs in;
  in.content_revision = 7;
  in.current_side = 2;
  in.show_top_apertures = true;
  in.show_bottom_apertures = false;
  // Columns, rows and the two gaps in µm. The negative gap pins the signed 32-bit encoding: -500
  // is written as 0c fe ff ff, and 1500 = 0x5dc as dc 05 00 00.
  in.panel = {2, 3, -500, 1500};
  in.show_board = true;
  in.show_foil = false;
  in.z_scale = 2.0f;
  // A double here, but it enters the stream as a four-byte float, as does the glue thickness. The
  // thickness and margin of a step region are written as full eight-byte doubles.
  in.thickness = 0.12;
  in.step_regions = steps;
  in.dual_process = true;
  in.glue_thickness = 0.18;
  in.section_cut_on = true;
  in.section_cut_percent = 25.0f;
  return in;
}

std::vector<StepRegion> sample_steps() {
  StepRegion r;
  r.name = "STEP-1";
  r.pad_ids = {4, 9};
  r.number = 1;
  r.side = LayerSide::Bottom;
  // Four different coordinates, so that swapping any two of them would change the expected bytes.
  r.bbox = BBox{1, 2, 3, 4};
  r.thickness = 0.2;
  r.margin = 0.1;
  return {r};
}

// Pins the exact layout of the stream: a reordered, widened or missing field fails here even if
// the hash still reacts to it. Parts of variable length are preceded by a 64-bit count (1 region,
// 6 name characters, 2 pads), which keeps bytes from moving between neighbouring fields without
// changing the stream.
TEST(SceneFingerprint, ThreeDimensionalByteStream) {
  const std::vector<StepRegion> steps = sample_steps();
  std::string recorded;
  const std::uint64_t f = scene3d_fingerprint(sample3d(steps), &recorded);
  const std::string expected = bytes(
      "07 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"  // content revision, side
      "01 00"                                             // apertures of each side shown
      "02 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00"  // columns, rows
      "0c fe ff ff  dc 05 00 00"                          // gaps in µm
      "00 00"                                             // highlight off, not the review tab
      "01 00  00 00 00 40  8f c2 f5 3d"                   // board, foil, z scale, thickness
      "01 00 00 00 00 00 00 00"                           // one step region:
      "06 00 00 00 00 00 00 00  53 54 45 50 2d 31"        //   its name
      "02 00 00 00 00 00 00 00  04 00 00 00 00 00 00 00  09 00 00 00 00 00 00 00"  // pads
      "01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"                           //   number, side
      "00 00 00 00 00 00 f0 3f  00 00 00 00 00 00 00 40"                           //   box
      "00 00 00 00 00 00 08 40  00 00 00 00 00 00 10 40"
      "9a 99 99 99 99 99 c9 3f  9a 99 99 99 99 99 b9 3f"  //   thickness, margin
      "01  ec 51 38 3e"                                   // dual process, glue thickness
      "01  00 00 c8 41");                                 // section cut, percent
  EXPECT_EQ(recorded, expected);
  // The fingerprint is the plain hash of the recorded bytes, so recording leaves out nothing that
  // was hashed.
  EXPECT_EQ(f, siphash13(expected));
}

TEST(SceneFingerprint, TwoDimensionalByteStream) {
  // Only the number of ignored findings appears in the stream (a single 1), not the pad, kind or
  // other content of the entry.
  const IgnoredIssues ignored{{1, 0, DfmIssueKind::WebWidth}};
  // Only the aperture colour is expected in the stream, as 0a 14 1e. The copper entry must leave
  // no trace, and the absent bottom aperture colour is written as a zero presence word.
  const LayerColourMap colours{{"StencilAperture:Top", {10, 20, 30}}, {"Copper:Top", {1, 2, 3}}};
  const std::array<double, 4> ignore_area{1, 1, 2, 2};
  const auto fill = std::make_shared<LayerMesh>(), ref_mesh = std::make_shared<LayerMesh>();
  // The fill cache lacks layer 5 while the outline cache holds both layers. The zero expected for
  // layer 5 thus proves that the fill cache was read, although wireframe is on.
  const LayerMeshCache fill_cache{{1, fill}},
      outline_cache{{1, std::make_shared<LayerMesh>()}, {5, std::make_shared<LayerMesh>()}};
  ReferenceLayerPrint ref;
  ref.id = 42;
  ref.visible = true;
  ref.xor_mode = true;
  ref.grey_matched = true;
  ref.area_tolerance = 5.0;
  ref.finding_count = 3;
  ref.compare_box = std::array<double, 4>{0, 0, 10, 10};
  ref.ignore_areas = {&ignore_area, 1};
  ref.fill_mesh = ref_mesh.get();
  // Copies ref, so its fields must all be set before this point.
  const std::vector<ReferenceLayerPrint> refs{ref};
  // Given as 9, 2 and expected as 2, 9: the ids are sorted before hashing, so the order in which
  // the container yields them has no influence.
  const HighlightedPadIds highlighted{9, 2};
  // Also out of order on purpose; the stream lists layer 1 before layer 5.
  const std::vector<std::size_t> shown{5, 1};

  Scene2dFingerprintInputs in;
  in.content_revision = 3;
  in.current_side = 0;
  in.panel = {1, 1, 0, 0};
  in.apertures_visible = true;
  in.wireframe = true;
  // Needed for the severity filter, kind filter, ignored count and finding counts to enter the
  // stream at all; with highlighting off they are left out.
  in.review.check_highlight = true;
  // An optional value is written as a presence word followed by the value, here 1 and 1. An unset
  // one, like the kind filter or the active reference index, is a single zero word.
  in.review.severity_filter = DfmSeverity::Warning;
  in.review.ignored = &ignored;
  in.top_issue_count = 5;
  in.bottom_issue_count = 6;
  in.colours = &colours;
  in.reference_layers = refs;
  in.highlighted_pad_ids = &highlighted;
  in.shown_layers = shown;
  in.fill_cache = &fill_cache;
  in.outline_cache = &outline_cache;

  std::string recorded;
  const std::uint64_t f = scene2d_fingerprint(in, &recorded);
  const std::string expected =
      bytes(
          "03 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"  // content revision, side
          "01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"  // columns, rows
          "00 00 00 00  00 00 00 00"                          // gaps
          "01 01"                                             // apertures shown, wireframe
          "01 00"                                             // highlight on, not the review tab
          "01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"  // severity filter: Warning
          "00 00 00 00 00 00 00 00"                           // no kind filter
          "01 00 00 00 00 00 00 00"                           // ignored findings
          "05 00 00 00 00 00 00 00  06 00 00 00 00 00 00 00"  // findings per side
          "01 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00  0a 14 1e"  // top colour
          "00 00 00 00 00 00 00 00"                                     // no bottom colour
          "01 00 00 00 00 00 00 00"                                     // one reference layer
          "00 00 00 00 00 00 00 00"                                     // no active index
          "01"                                                          // XOR comparison active
          "2a 00 00 00 00 00 00 00  01 01"                              // id, shown, greyed matches
          "00 00 00 00 00 00 14 40"                                     // tolerance
          "03 00 00 00 00 00 00 00  00"                                 // findings, outline filter
          "01 00 00 00 00 00 00 00  04 00 00 00 00 00 00 00"            // compare box
          "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
          "00 00 00 00 00 00 24 40  00 00 00 00 00 00 24 40"
          "01 00 00 00 00 00 00 00  04 00 00 00 00 00 00 00"  // one ignore area
          "00 00 00 00 00 00 f0 3f  00 00 00 00 00 00 f0 3f"
          "00 00 00 00 00 00 00 40  00 00 00 00 00 00 00 40") +
      le64(reinterpret_cast<std::uintptr_t>(ref_mesh.get())) +  // its fill mesh
      bytes(
          "02 00 00 00 00 00 00 00"  // highlighted pads, ascending
          "02 00 00 00 00 00 00 00  09 00 00 00 00 00 00 00"
          "01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00") +  // layer 1, its fill mesh
      le64(reinterpret_cast<std::uintptr_t>(fill.get())) +
      bytes("05 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00");  // layer 5, not meshed yet
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(f, siphash13(expected));
  // XOR comparison active: the fill meshes, although in wireframe mode.
  EXPECT_FALSE(scene2d_uses_outlines(in));
}

// Every mutation in `changes` must change the fingerprint (to a value no other one gives),
// every one in `keeps` must leave it.
template <class Inputs>
void check_reach(const Inputs& base, std::uint64_t (*print)(const Inputs&, std::string*),
                 const std::vector<std::pair<std::string, std::function<void(Inputs&)>>>& changes,
                 const std::vector<std::pair<std::string, std::function<void(Inputs&)>>>& keeps) {
  const std::uint64_t f0 = print(base, nullptr);
  // Starting with the base value lets one check catch two faults: a change that has no effect, and
  // two changes that give the same fingerprint.
  std::set<std::uint64_t> seen{f0};
  for (const auto& [name, change] : changes) {
    // Each mutation starts from a fresh copy, so effects never add up and the order of the list
    // does not matter.
    Inputs in = base;
    change(in);
    EXPECT_TRUE(seen.insert(print(in, nullptr)).second) << name;
  }
  for (const auto& [name, keep] : keeps) {
    Inputs in = base;
    keep(in);
    EXPECT_EQ(print(in, nullptr), f0) << name;
  }
}

TEST(SceneFingerprint, ThreeDimensionalInputs) {
  const std::vector<StepRegion> steps = sample_steps();
  // Each copy differs from the base region in one field. The other pads keep the count of two and
  // replace 9 by 10, which shows that the ids themselves are hashed and not just their number.
  std::vector<StepRegion> moved = steps, thicker = steps, other_pads = steps, top = steps;
  moved[0].bbox.max_y = 5;
  thicker[0].thickness = 0.25;
  other_pads[0].pad_ids = {4, 10};
  top[0].side = LayerSide::Top;
  const IgnoredIssues ignored{{1, 0, DfmIssueKind::WebWidth}};
  using I = Scene3dFingerprintInputs;
  const I base = sample3d(steps);
  // Among the inputs that must not matter, the thickness moves by 1e-12. Floats near 0.12 lie
  // about 7e-9 apart, so both values round to the same float and give the same bytes.
  check_reach<I>(
      base, &scene3d_fingerprint,
      {{"content revision", [](I& i) { i.content_revision = 8; }},
       {"side", [](I& i) { i.current_side = 1; }},
       {"top apertures", [](I& i) { i.show_top_apertures = false; }},
       {"bottom apertures", [](I& i) { i.show_bottom_apertures = true; }},
       {"columns", [](I& i) { i.panel.columns = 3; }},
       {"rows", [](I& i) { i.panel.rows = 1; }},
       {"gap x", [](I& i) { i.panel.gap_x_um = 0; }},
       {"gap y", [](I& i) { i.panel.gap_y_um = 0; }},
       {"check switch", [](I& i) { i.review.check_highlight = true; }},
       {"review tab", [](I& i) { i.review.on_review_tab = true; }},
       {"board slab", [](I& i) { i.show_board = false; }},
       {"foil", [](I& i) { i.show_foil = true; }},
       {"z scale", [](I& i) { i.z_scale = 1.5f; }},
       {"thickness", [](I& i) { i.thickness = 0.15; }},
       {"no step region", [](I& i) { i.step_regions = {}; }},
       {"step box", [&](I& i) { i.step_regions = moved; }},
       {"step thickness", [&](I& i) { i.step_regions = thicker; }},
       {"step pads", [&](I& i) { i.step_regions = other_pads; }},
       {"step side", [&](I& i) { i.step_regions = top; }},
       {"dual process", [](I& i) { i.dual_process = false; }},
       {"glue thickness", [](I& i) { i.glue_thickness = 0.2; }},
       {"section cut", [](I& i) { i.section_cut_on = false; }},
       {"cut position", [](I& i) { i.section_cut_percent = 30.0f; }}},
      {{"filters while highlighting is off",
        [&](I& i) {
          // All of these are set in one step, since none of them may reach the fingerprint while
          // check_highlight is false.
          i.review.severity_filter = DfmSeverity::Error;
          i.review.kind_filter = DfmIssueKind::AreaRatio;
          i.review.ignored = &ignored;
          i.top_issue_count = 4;
        }},
       {"thickness below the float resolution", [](I& i) { i.thickness = 0.12 + 1e-12; }}});

  // With highlighting on, the filters and counts reach it.
  I on = base;
  on.review.check_highlight = true;
  // This call has its own base and its own set of seen values. The ignored count of 2 differs from
  // the one entry in `ignored`, because two changes with the same count could not both give a new
  // fingerprint.
  check_reach<I>(on, &scene3d_fingerprint,
                 {{"severity filter", [](I& i) { i.review.severity_filter = DfmSeverity::Hint; }},
                  {"kind filter", [](I& i) { i.review.kind_filter = DfmIssueKind::BoardEdge; }},
                  {"ignored", [&](I& i) { i.review.ignored = &ignored; }},
                  {"ignored, counted only", [](I& i) { i.review.ignored_count = 2; }},
                  {"top findings", [](I& i) { i.top_issue_count = 1; }},
                  {"bottom findings", [](I& i) { i.bottom_issue_count = 1; }}},
                 {});
}

TEST(SceneFingerprint, TwoDimensionalInputs) {
  // The meshes are all empty and differ only in their address, which is what the fingerprint takes
  // from a mesh.
  const auto mesh_a = std::make_shared<LayerMesh>(), mesh_b = std::make_shared<LayerMesh>();
  const auto outline_a = std::make_shared<LayerMesh>();
  const LayerMeshCache fills{{1, mesh_a}, {3, mesh_b}}, fills_rebuilt{{1, mesh_b}, {3, mesh_b}};
  const LayerMeshCache outlines{{1, outline_a}};
  // Both maps use the same colour, so the two fingerprints can differ only through the place of
  // the top and the bottom entry in the stream.
  const LayerColourMap top_colour{{"StencilAperture:Top", {1, 2, 3}}};
  const LayerColourMap bottom_colour{{"StencilAperture:Bottom", {1, 2, 3}}};
  const LayerColourMap layer_colour{{"Copper:Top", {1, 2, 3}}};
  const std::array<double, 4> area{0, 0, 1, 1};
  // r0 is visible and, with no active index set, the layer in use; r1 is neither. Changing the
  // same field on one or the other therefore separates the cases where it counts from those where
  // it does not.
  ReferenceLayerPrint r0, r1;
  r0.id = 1;
  r0.visible = true;
  r0.fill_mesh = mesh_a.get();
  r1.id = 2;
  const std::vector<ReferenceLayerPrint> refs{r0, r1};
  // Applies f to layer k of a private copy of refs, so the shared base list stays unchanged.
  auto with_ref = [&](std::size_t k, std::function<void(ReferenceLayerPrint&)> f) {
    auto v = std::make_shared<std::vector<ReferenceLayerPrint>>(refs);
    f((*v)[k]);
    return v;
  };
  // Owns every changed list until the test ends, so inputs that merely refer to a list stay valid.
  // When this vector grows, only the pointers move, not the lists they own.
  std::vector<std::shared_ptr<std::vector<ReferenceLayerPrint>>> keep_alive;
  auto set_ref = [&](std::size_t k, std::function<void(ReferenceLayerPrint&)> f) {
    // k and f are captured by value because they are parameters of set_ref and are gone when the
    // mutation runs. The rest is captured by reference and lives as long as the test.
    return [&, k, f](Scene2dFingerprintInputs& i) {
      keep_alive.push_back(with_ref(k, f));
      i.reference_layers = *keep_alive.back();
    };
  };
  const HighlightedPadIds picked{4}, picked_other{5}, picked_two{4, 5};
  // The reordered list has the same set of layers as the base, 1 and 3, with one repeat. The
  // longer one adds layer 4, which has no mesh in either cache but must still count.
  const std::vector<std::size_t> shown{3, 1}, shown_reordered{1, 3, 3}, shown_more{1, 3, 4};

  using I = Scene2dFingerprintInputs;
  I base;
  base.content_revision = 1;
  base.reference_layers = refs;
  base.highlighted_pad_ids = &picked;
  base.shown_layers = shown;
  base.fill_cache = &fills;
  base.outline_cache = &outlines;
  // Hiding r0 changes the fingerprint, while hiding r1 does not, because r1 is not visible anyway:
  // only the combined shown state is hashed. A missing fill cache acts like one without meshes, so
  // it differs from the base for layers 1 and 3.
  check_reach<I>(
      base, &scene2d_fingerprint,
      {{"content revision", [](I& i) { i.content_revision = 2; }},
       {"side", [](I& i) { i.current_side = 2; }},
       {"columns", [](I& i) { i.panel.columns = 2; }},
       {"gap y", [](I& i) { i.panel.gap_y_um = 10; }},
       {"apertures hidden", [](I& i) { i.apertures_visible = false; }},
       {"wireframe (outline meshes)", [](I& i) { i.wireframe = true; }},
       {"check switch", [](I& i) { i.review.check_highlight = true; }},
       {"top colour", [&](I& i) { i.colours = &top_colour; }},
       {"bottom colour", [&](I& i) { i.colours = &bottom_colour; }},
       {"no reference layers", [](I& i) { i.reference_layers = {}; }},
       {"active reference", [](I& i) { i.active_reference = 1; }},
       {"reference id", set_ref(1, [](auto& r) { r.id = 3; })},
       {"reference hidden", set_ref(0, [](auto& r) { r.hidden = true; })},
       {"XOR display", set_ref(0, [](auto& r) { r.xor_mode = true; })},
       {"matches greyed", set_ref(1, [](auto& r) { r.grey_matched = true; })},
       {"tolerance", set_ref(1, [](auto& r) { r.area_tolerance = 2; })},
       {"findings", set_ref(1, [](auto& r) { r.finding_count = 2; })},
       {"outline filter", set_ref(1, [](auto& r) { r.outline_filter = true; })},
       {"compare box", set_ref(1, [&](auto& r) { r.compare_box = area; })},
       {"ignore area", set_ref(1,
                               [&](auto& r) {
                                 r.ignore_areas = {&area, 1};
                               })},
       {"reference mesh", set_ref(1, [&](auto& r) { r.fill_mesh = mesh_b.get(); })},
       {"highlighted pad", [&](I& i) { i.highlighted_pad_ids = &picked_other; }},
       {"highlighted pads", [&](I& i) { i.highlighted_pad_ids = &picked_two; }},
       {"rebuilt layer mesh", [&](I& i) { i.fill_cache = &fills_rebuilt; }},
       {"layer switched on", [&](I& i) { i.shown_layers = shown_more; }},
       {"mesh not cached yet", [](I& i) { i.fill_cache = nullptr; }}},
      {{"filters while highlighting is off",
        [](I& i) {
          i.review.kind_filter = DfmIssueKind::Duplicate;
          i.top_issue_count = 9;
        }},
       {"a layer colour (baked into the meshes)", [&](I& i) { i.colours = &layer_colour; }},
       {"hidden while not visible", set_ref(1, [](auto& r) { r.hidden = true; })},
       {"XOR display of a layer not in use", set_ref(1, [](auto& r) { r.xor_mode = true; })},
       {"order and repeats of shown layers", [&](I& i) { i.shown_layers = shown_reordered; }},
       {"outline meshes outside wireframe mode", [](I& i) { i.outline_cache = nullptr; }}});
  // The layer in use decides the XOR flag: an index out of range falls back to the first.
  std::vector<ReferenceLayerPrint> xor_first = refs;
  // Only layer 0 asks for XOR. Index 7 falls back to it and gives true, index 1 selects the other
  // layer and gives false, and an empty list has no layer to fall back to.
  xor_first[0].xor_mode = true;
  EXPECT_TRUE(reference_xor_active(xor_first, 7));
  EXPECT_FALSE(reference_xor_active(xor_first, 1));
  EXPECT_FALSE(reference_xor_active({}, std::nullopt));

  // In wireframe mode the outline meshes count, the fill meshes do not.
  I wire = base;
  wire.wireframe = true;
  // Wireframe alone selects the outlines here, since no reference layer has its XOR display on; in
  // the byte stream test the active comparison overrides the same switch.
  EXPECT_TRUE(scene2d_uses_outlines(wire));
  // Removing the outline cache turns the address for layer 1 into zero. Layer 3 has no outline in
  // the cache to begin with, so it adds nothing to the difference.
  check_reach<I>(wire, &scene2d_fingerprint,
                 {{"outline mesh gone", [](I& i) { i.outline_cache = nullptr; }}},
                 {{"fill meshes", [&](I& i) { i.fill_cache = &fills_rebuilt; }}});
}

}  // namespace
}  // namespace kv
