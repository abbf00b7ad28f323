// Holes of a loaded board: Gerber drill layers that hold holes or only draw them, drill
// files without header read with a parameter file or a format inferred from the pads, and
// the notes that name what was assumed.
#include "core/board/board_holes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/loader.h"
#include "core/gerber/parser.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempDir;

// A Gerber layer (mm, 3.6) of round flashes.
std::string flashes(const std::vector<Point>& at, double diameter = 1.0) {
  std::string s = fmt::format("%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,{}*%\nD10*\n", diameter);
  for (const Point& p : at) {
    s += fmt::format("X{}Y{}D03*\n", std::lround(p.x * 1e6), std::lround(p.y * 1e6));
  }
  return s + "M02*\n";
}

bool has_note(const Board& b, std::string_view start) {
  return std::any_of(b.messages.begin(), b.messages.end(),
                     [&](const std::string& m) { return m.starts_with(start); });
}

// Pads at 0.4 x 0.02 in and 0.9874 x 0.2026 in; the drill file writes them inch 2:4 with all
// zeros and names no unit.
const std::vector<Point> kPadsMm{{11.303, 0.508}, {25.07996, 5.14604}};
constexpr std::string_view kHeaderless = "%\nG90\nT01\nX004450Y000200\nX009874Y002026\nM30\n";
constexpr std::string_view kToolLine = "T01C0.012\n";

TEST(GerberDrillLayer, HoldsHolesOnlyByAttributeOrFlashOnlyContent) {
  struct Case {
    const char* what;
    const char* text;
    bool holes;
  };
  const Case cases[] = {
      {"round flashes only", "%FSLAX36Y36*%%MOMM*%%ADD10C,0.3*%D10*X1000000Y0D03*X2000000Y0D03*",
       true},
      {"a drawing: strokes besides the flashes",
       "%FSLAX36Y36*%%MOMM*%%ADD10C,0.3*%D10*X1000000Y0D03*X0Y0D02*X5000000Y0D01*", false},
      {"square flashes", "%FSLAX36Y36*%%MOMM*%%ADD10R,0.3X0.3*%D10*X1000000Y0D03*", false},
      {"the attribute says drill, slots drawn",
       "%TF.FileFunction,Plated,1,2,PTH*%%FSLAX36Y36*%%MOMM*%%ADD10C,0.3*%D10*X0Y0D02*"
       "X1000000Y0D01*",
       true},
      {"the attribute says non-plated drill",
       "%TF.FileFunction,NonPlated,1,2,NPTH*%%FSLAX36Y36*%%MOMM*%%ADD10R,3X3*%D10*X0Y0D03*", true},
      {"empty", "%FSLAX36Y36*%%MOMM*%", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gerber_drill_gives_holes(parse_gerber(c.text, "d.gbr")), c.holes) << c.what;
  }
}

TEST(DrillParameters, ReadFromAParameterFile) {
  const DrillDefaults nc = parse_drill_parameters(
      "INTEGER-PLACES         2\nDECIMAL-PLACES         4\nCOORDINATES            ABSOLUTE\n"
      "OUTPUT-UNITS           ENGLISH\nSUPPRESS-LEAD-ZEROES   NO\nSUPPRESS-TRAIL-ZEROES  NO\n");
  EXPECT_EQ(nc.metric, false);
  EXPECT_EQ(nc.int_digits, 2u);
  EXPECT_EQ(nc.dec_digits, 4u);
  EXPECT_EQ(nc.leading_zeros, true);
  EXPECT_EQ(nc.incremental, false);
  const DrillDefaults other = parse_drill_parameters(
      "FORMAT 3.3\r\nOUTPUT-UNITS METRIC\r\nSUPPRESS-LEAD-ZEROES YES\r\nCOORDINATES "
      "INCREMENTAL\r\n");
  EXPECT_EQ(other.metric, true);
  EXPECT_EQ(other.int_digits, 3u);
  EXPECT_EQ(other.dec_digits, 3u);
  EXPECT_EQ(other.leading_zeros, false);  // leading zeros left out: digits count from the right
  EXPECT_EQ(other.incremental, true);
  const DrillDefaults none = parse_drill_parameters("DEVICE-TYPE GERBER_RS274X\nSCALE 1\n");
  EXPECT_FALSE(none.metric || none.int_digits || none.dec_digits || none.leading_zeros ||
               none.incremental);
}

TEST(BoardHoles, HeaderlessDrillFileTakesItsFormatFromTheParameterFile) {
  TempDir dir;
  dir.write("l1_primary.art", flashes({{100, 100}}));  // no pad where the holes land
  dir.write("ncdrill-1-2.drl", std::string(kToolLine) + std::string(kHeaderless));
  dir.write("nc_param.txt",
            "INTEGER-PLACES 2\nDECIMAL-PLACES 4\nOUTPUT-UNITS ENGLISH\nSUPPRESS-LEAD-ZEROES NO\n");
  dir.write("art_param.txt", "OUTPUT-UNITS METRIC\nFORMAT 3.3\n");  // the films', not the drill's
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  ASSERT_EQ(board->holes.size(), 2u);
  EXPECT_NEAR(board->holes[0].x, 11.303, 1e-9);
  EXPECT_NEAR(board->holes[1].y, 5.14604, 1e-9);
  EXPECT_NEAR(board->holes[0].diameter, 0.3048, 1e-9);
  EXPECT_TRUE(has_note(
      *board, "钻孔文件 ncdrill-1-2.drl 的坐标格式取自 nc_param.txt（英制 2:4 保留前导零）"));
}

TEST(BoardHoles, UnitOfAHeaderlessDrillFileIsTheOneThatPutsItsHolesOnThePads) {
  TempDir dir;
  dir.write("top.gtl", flashes(kPadsMm, 1.0));
  dir.write("board.drl", std::string(kToolLine) + std::string(kHeaderless));
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  ASSERT_EQ(board->holes.size(), 2u);
  EXPECT_NEAR(board->holes[0].x, 11.303, 1e-9);
  EXPECT_NEAR(board->holes[1].x, 25.07996, 1e-9);
  EXPECT_TRUE(has_note(
      *board,
      "钻孔文件 board.drl 未写明坐标单位与格式，已按与焊盘吻合的 英制 2:4 保留前导零 读取"));

  // A metric reading that already lands on the pads stays (and gets no note).
  TempDir metric;
  metric.write("top.gtl", flashes({{4.45, 0.2}, {9.874, 2.026}}, 1.0));
  metric.write("board.drl", std::string(kToolLine) + std::string(kHeaderless));
  auto m = load_board(metric.path(), nullptr, false);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->holes.size(), 2u);
  EXPECT_NEAR(m->holes[0].x, 4.45, 1e-9);
  EXPECT_FALSE(has_note(*m, "钻孔文件 board.drl 未写明"));

  // A file that names its unit is read as written, pads or not.
  TempDir declared;
  declared.write("top.gtl", flashes(kPadsMm, 1.0));
  declared.write("board.drl", "M48\nMETRIC\nT01C0.3\n%\nT01\nX004450Y000200\nX009874Y002026\n");
  auto d = load_board(declared.path(), nullptr, false);
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->holes.size(), 2u);
  EXPECT_NEAR(d->holes[0].x, 4.45, 1e-9);
}

// What counts as a landing place: a dark flash or region up to 10 mm across, grown by
// 0.1 mm; strokes, clear objects and larger shapes do not. Each case puts its shapes where the
// inch reading of the file puts its holes (the metric one puts them elsewhere, on nothing).
TEST(BoardHoles, HolesLandOnPadsWithinTheirSlackOnly) {
  struct Case {
    const char* what;
    std::string top;
    bool inch;  // the inch reading is taken
  };
  const auto at = [](double dx, const char* body) {
    std::string s = "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,1*%\n%ADD11C,12*%\n%ADD12R,0.2X0.2*%\n";
    for (const Point& p : kPadsMm) {
      s += fmt::format(fmt::runtime(body), std::lround((p.x + dx) * 1e6), std::lround(p.y * 1e6));
    }
    // A pad elsewhere: the board has pads, so the holes are not placed by its box instead.
    return s + "%LPD*%D10*X50000000Y50000000D03*\nM02*\n";
  };
  const Case cases[] = {
      {"a pad 0.05 mm beyond the hole", at(0.55, "D10*X{}Y{}D03*\n"), true},
      {"a pad 0.15 mm beyond the hole", at(0.65, "D10*X{}Y{}D03*\n"), false},
      {"a flash of 12 mm", at(0, "D11*X{}Y{}D03*\n"), false},
      {"a clear flash", at(0, "%LPC*%D10*X{}Y{}D03*\n%LPD*%"), false},
      {"a stroke through the hole", at(0, "D12*X{0}Y{1}D02*X{0}Y{1}D01*\n"), false},
      {"a region around the hole",
       at(0,
          "G36*X{0}Y{1}D02*G91*X-200000Y-200000D01*X400000Y0D01*X0Y400000D01*"
          "X-400000Y0D01*G90*G37*\n"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("top.gtl", c.top);
    dir.write("board.drl", std::string(kToolLine) + std::string(kHeaderless));
    auto board = load_board(dir.path(), nullptr, false);
    ASSERT_TRUE(board.has_value());
    ASSERT_EQ(board->holes.size(), 2u);
    EXPECT_NEAR(board->holes[0].x, c.inch ? 11.303 : 4.45, 1e-9);
  }
}

// Several drill files choose at once, each by its own holes: two land on the pads when read
// in inches, one when read in millimetres. A slot lands by its midpoint.
TEST(BoardHoles, EachDrillFileChoosesItsOwnReading) {
  TempDir dir;
  dir.write("top.gtl",
            flashes({{12.7, 2.54}, {20.32, 2.54}, {4.45, 0.2}, {9.874, 2.026}, {30.48, 25.4}}));
  dir.write("inch.drl",
            std::string(kToolLine) + "%\nG90\nT01\nX005000Y001000\nX008000Y001000\nM30\n");
  dir.write("metric.drl", std::string(kToolLine) + std::string(kHeaderless));
  dir.write("slot.drl",
            std::string(kToolLine) + "%\nG90\nT01\nX010000Y010000G85X014000Y010000\nM30\n");
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  std::vector<std::pair<std::string, double>> got;
  for (const Hole& h : board->holes) got.emplace_back(h.file, h.x);
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<std::string, double>> want{{"inch.drl", 12.7},
                                                         {"inch.drl", 20.32},
                                                         {"metric.drl", 4.45},
                                                         {"metric.drl", 9.874},
                                                         {"slot.drl", 30.48}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << got[i].first;
  }
  EXPECT_TRUE(has_note(*board, "钻孔文件 inch.drl 未写明坐标单位与格式，已按与焊盘吻合的"));
  EXPECT_TRUE(has_note(*board, "钻孔文件 slot.drl 未写明坐标单位与格式，已按与焊盘吻合的"));
  EXPECT_FALSE(has_note(*board, "钻孔文件 metric.drl 未写明"));
}

TEST(BoardHoles, HolesFarOffTheBoardGetANoteNamingTheFormat) {
  TempDir dir;
  dir.write("board.gko",
            "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX0Y0D02*\nX10000000Y0D01*\n"
            "X10000000Y10000000D01*\nX0Y10000000D01*\nX0Y0D01*\nM02*\n");
  dir.write("board.drl", "M48\nINCH,LZ\nT1C0.03\n%\nT1\nX200000Y200000\nX210000Y200000\nM30\n");
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->holes.size(), 2u);
  EXPECT_TRUE(has_note(*board, "钻孔文件 board.drl 的孔位远在板外（按 英制 2:4 保留前导零 读取）"));
}

TEST(BoardHoles, DrillDrawingsAndRouteFilesWithoutToolSizes) {
  TempDir dir;
  dir.write("board.gtl", flashes({{1, 1}, {2, 2}}));
  // A Gerber drill map draws symbols and a frame: no holes, and not a drill layer at all.
  dir.write("board-drl_map.gbr",
            "%FSLAX36Y36*%%MOMM*%%ADD10C,0.1*%D10*X0Y0D02*X5000000Y0D01*X1000000Y1000000D03*");
  // A Gerber file that the extension calls a drill layer but that draws: no holes either.
  dir.write("board.xln", "%FSLAX36Y36*%%MOMM*%%ADD10C,0.3*%D10*X0Y0D02*X5000000Y0D01*");
  dir.write("board.rou", "%\nG90\nT01\nG00X010000Y010000\nM15\nG01X010000Y020000\nM16\nM30\n");
  dir.write("nc_param.txt", "INTEGER-PLACES 2\nDECIMAL-PLACES 4\nOUTPUT-UNITS ENGLISH\n");
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  const auto* map =
      &*std::find_if(board->layers.begin(), board->layers.end(),
                     [](const LayerRecord& r) { return r.name == "board-drl_map.gbr"; });
  EXPECT_EQ(map->layer_class.kind, LayerKind::DrillDrawing);
  ASSERT_EQ(board->holes.size(), 1u);
  const Hole& slot = board->holes[0];
  EXPECT_EQ(slot.file, "board.rou");
  EXPECT_EQ(slot.kind, HoleKind::Slot);
  EXPECT_NEAR(slot.y, 38.1, 1e-9);
  EXPECT_EQ(slot.diameter, 0.0);
  EXPECT_TRUE(has_note(*board, "钻孔文件 board.rou 未给出刀具尺寸，孔径按 0 记录"));
}

}  // namespace
}  // namespace kv
