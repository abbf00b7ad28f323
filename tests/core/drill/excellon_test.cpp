#include "core/drill/excellon.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr double kEps = 1e-9;

DrillFile read(std::string_view text, std::string_view name = "board.drl") {
  return read_excellon(text, name);
}

struct NumberCase {
  const char* word;
  DrillNumberFormat format;
  double mm;
};

TEST(ExcellonNumbers, ImpliedDecimalsFollowZeroModeUnitsAndDigits) {
  const DrillNumberFormat metric_lz{true, true, 0, 0};
  const DrillNumberFormat metric_tz{true, false, 0, 0};
  const DrillNumberFormat inch_lz{false, true, 0, 0};
  const DrillNumberFormat inch_tz{false, false, 0, 0};
  const DrillNumberFormat metric_44{true, true, 4, 4};
  const NumberCase cases[] = {
      {"0125", metric_lz, 12.5},         // padded to 012500 -> 012.500
      {"0125", metric_tz, 0.125},        // 125 / 10^3
      {"0125", inch_lz, 31.75},          // 01.2500 in
      {"0125", inch_tz, 0.3175},         // 0.0125 in
      {"-0125", metric_lz, -12.5},       // sign kept
      {"+0125", metric_tz, 0.125},       // plus sign dropped
      {"1.5", inch_tz, 38.1},            // an explicit point ignores the format
      {"-2.25", metric_lz, -2.25},       //
      {"0006625", metric_44, 6.625},     // Altium 4:4, seven digits
      {"1234567", metric_lz, 123.4567},  // longer than the format: point after 3 digits
  };
  for (const NumberCase& c : cases) {
    auto v = parse_drill_number(c.word, c.format);
    ASSERT_TRUE(v.has_value()) << c.word;
    EXPECT_NEAR(*v, c.mm, kEps) << c.word;
  }
  for (const char* bad : {"", "-", "+-", "1.2.3", "12-3"}) {
    EXPECT_FALSE(parse_drill_number(bad, metric_lz).has_value()) << bad;
  }
}

// A word without a point is its digits with the point the format puts in: read as that
// decimal text would be, to the last bit, in every unit, zero mode and digit count.
TEST(ExcellonNumbers, ImpliedDecimalsReadAsTheDecimalTextTheFormatMakes) {
  const auto reference = [](std::string digits, const DrillNumberFormat& f) {
    const unsigned d = f.dec_digits > 0 ? f.dec_digits : (f.metric ? 3u : 4u);
    const unsigned i = f.int_digits >= 1 ? f.int_digits : (f.metric ? 3u : 2u);
    std::string text;
    if (f.leading_zeros) {
      if (digits.size() < i + d) digits.append(i + d - digits.size(), '0');
      text = digits.substr(0, i) + "." + digits.substr(i);
    } else {
      if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
      text = digits.substr(0, digits.size() - d) + "." + digits.substr(digits.size() - d);
    }
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v * (f.metric ? 1.0 : 25.4);
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  for (const bool metric : {true, false}) {
    for (const bool lz : {true, false}) {
      for (const unsigned digits : {0u, 2u, 3u, 4u, 5u, 6u}) {
        const DrillNumberFormat f{metric, lz, digits == 0 ? 0 : 7 - digits, digits};
        for (int k = 0; k < 400; ++k) {
          const std::size_t len = 1 + next() % 18;
          std::string word;
          for (std::size_t c = 0; c < len; ++c)
            word.push_back(static_cast<char>('0' + next() % 10));
          const double want = reference(word, f);
          const auto got = parse_drill_number(word, f);
          const auto negative = parse_drill_number("-" + word, f);
          ASSERT_TRUE(got && negative) << word;
          EXPECT_EQ(*negative, -*got) << word;
          if (len <= 15) {
            EXPECT_EQ(*got, want) << word << " metric " << metric << " lz " << lz;
          } else {
            EXPECT_NEAR(*got, want, std::abs(want) * 1e-15) << word;
          }
        }
      }
    }
  }
}

TEST(ExcellonNumbers, MissingOrBadWordsKeepTheModalValue) {
  double x = 1.5, y = 2.0;
  const DrillNumberFormat f{true, true, 3, 3};
  EXPECT_EQ(parse_drill_xy("Y3.0", x, y, false, f), (Point{1.5, 3.0}));
  EXPECT_EQ(parse_drill_xy("X-Y4.0", x, y, false, f), (Point{1.5, 4.0}));
  EXPECT_EQ(parse_drill_xy("X1.0Y1.0", x, y, true, f), (Point{2.5, 5.0}));
}

TEST(ExcellonReader, HeaderToolsAndHitsInEveryUnitAndZeroMode) {
  struct Case {
    const char* name;
    const char* text;
    Point first;
    double diameter;
  };
  const Case cases[] = {
      // Units never named: metric, leading zeros, 3:3.
      {"default", "M48\nT1C0.8\n%\nT1\nX0125Y0250\nM30\n", {12.5, 25.0}, 0.8},
      {"metric tz", "M48\nMETRIC,TZ\nT1C0.8\n%\nT1\nX0125Y0250\n", {0.125, 0.25}, 0.8},
      {"inch lz", "M48\nINCH,LZ\nT1C0.02\n%\nT1\nX0125Y0250\n", {31.75, 63.5}, 0.508},
      {"inch tz", "M48\nINCH,TZ\nT1C0.02\n%\nT1\nX0125Y0250\n", {0.3175, 0.635}, 0.508},
      // The zeros of the units line set the digits: 000.00 -> 3:2.
      {"zeros give digits", "M48\nMETRIC,LZ,000.00\nT1C1\n%\nT1\nX01234\n", {12.34, 0}, 1.0},
      // A FILE_FORMAT comment sets the digits; METRIC alone keeps the zero mode.
      {"file format",
       "M48\n;FILE_FORMAT=4:4\nMETRIC,LZ\nT1C1\n%\nT1\nX0006625Y00003\n",
       {6.625, 0.3},
       1.0},
      // Lower-case units and coordinates are accepted.
      {"lower case", "M48\ninch,tz\nt1c0.01\n%\nt1\nx100y200\n", {0.254, 0.508}, 0.254},
      // M72 switches to inch without a units line; tools defined before it stay metric
      // until the header ends, when the raw diameters are converted again.
      {"m72", "M48\nT1C0.04\nM72\n%\nT1\nX1.0Y0\n", {25.4, 0}, 1.016},
      // Decimal coordinates in a trailing-zero inch file.
      {"decimal", "M48\nINCH,TZ\nT01C0.0240\n%\nT01\nX1.5Y2.0\n", {38.1, 50.8}, 0.6096},
  };
  for (const Case& c : cases) {
    const DrillFile f = read(c.text);
    ASSERT_EQ(f.holes.size(), 1u) << c.name;
    EXPECT_NEAR(f.holes[0].x, c.first.x, kEps) << c.name;
    EXPECT_NEAR(f.holes[0].y, c.first.y, kEps) << c.name;
    EXPECT_NEAR(f.holes[0].diameter, c.diameter, kEps) << c.name;
    EXPECT_EQ(f.holes[0].kind, HoleKind::Round) << c.name;
    EXPECT_TRUE(f.warnings.empty()) << c.name << ": " << f.warnings.front();
  }
}

TEST(ExcellonReader, ModalAndIncrementalCoordinates) {
  const DrillFile f = read("M48\nT1C1.0\n%\nT1\nX1.5Y2.0\nY3.0\nG91\nX1.0\nX1.0Y-1.0\nG90\nX0Y0\n");
  ASSERT_EQ(f.holes.size(), 5u);
  const Point expected[] = {{1.5, 2.0}, {1.5, 3.0}, {2.5, 3.0}, {3.5, 2.0}, {0, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(f.holes[i].x, expected[i].x, kEps) << i;
    EXPECT_NEAR(f.holes[i].y, expected[i].y, kEps) << i;
  }
  // Y3 in the default format means 300 mm, not 3.
  EXPECT_NEAR(read("T1C1\nX1.5Y2.0\nY3\n").holes.at(1).y, 300.0, kEps);
}

TEST(ExcellonReader, G85SlotHasItsMidpointAsCentre) {
  const DrillFile f = read("M48\nT1C1.0\n%\nT1\nX0.0Y0.0G85X10.0\n");
  ASSERT_EQ(f.holes.size(), 1u);
  const Hole& h = f.holes[0];
  EXPECT_EQ(h.kind, HoleKind::Slot);
  EXPECT_NEAR(h.x, 5.0, kEps);
  EXPECT_NEAR(h.y, 0.0, kEps);
  EXPECT_EQ(h.end, (Point{10.0, 0.0}));
  EXPECT_DOUBLE_EQ(h.diameter, 1.0);
}

TEST(ExcellonReader, RoutedSlotsBecomeSlots) {
  // Oval holes as CAD tools write them: move, plunge, cut, retract.
  const DrillFile altium = read(
      "M48\n;FILE_FORMAT=4:4\nMETRIC,LZ\nT3F00S00C1.0000\n%\nG90\nG05\nT03\n"
      "G00X00032Y0009885\nM15\nG01X00017\nM16\nG05\nX0001Y0001\n");
  ASSERT_EQ(altium.holes.size(), 2u);
  const Hole& s = altium.holes[0];
  EXPECT_EQ(s.kind, HoleKind::Slot);
  EXPECT_NEAR(s.x, (3.2 + 1.7) / 2, kEps);
  EXPECT_NEAR(s.y, 9.885, kEps);
  EXPECT_NEAR(s.end.x, 1.7, kEps);
  EXPECT_NEAR(s.end.y, 9.885, kEps);
  EXPECT_DOUBLE_EQ(s.diameter, 1.0);
  // Back in drill mode after G05 a coordinate line is a hit again.
  EXPECT_EQ(altium.holes[1].kind, HoleKind::Round);

  // Without M15 the G01 moves after G00 still cut; G00 moves alone make nothing.
  const DrillFile linear =
      read("M48\nINCH,TZ\nT1C0.25\n%\nG90\nT1\nG00X0Y0\nG01X2500Y2500\nG01X5000Y0\nG00X0Y0\n");
  ASSERT_EQ(linear.holes.size(), 2u);
  EXPECT_NEAR(linear.holes[1].end.x, 12.7, kEps);
  EXPECT_NEAR(linear.holes[1].x, (6.35 + 12.7) / 2, kEps);

  // After M16 the tool is up: further moves cut nothing until the next plunge.
  EXPECT_EQ(read("T1C1\nG00X0Y0\nM15\nG01X1.0Y0\nM16\nG01X2.0Y0\n").holes.size(), 1u);
}

TEST(ExcellonReader, RoutedArcsFollowTheCircle) {
  // A quarter circle of radius 2.54 mm from (0,0) to (2.54,2.54), clockwise, by radius and by
  // centre offset: every segment ends on the circle around (2.54, 0).
  for (const char* arc : {"G02X1000Y1000A1000\n", "G02X1000Y1000I1000J0\n"}) {
    const std::string text = std::string("M48\nINCH,TZ\nT1C0.01\n%\nT1\nG00X0Y0\nM15\n") + arc;
    const DrillFile f = read(text);
    ASSERT_GT(f.holes.size(), 4u) << arc;
    for (const Hole& h : f.holes) {
      EXPECT_EQ(h.kind, HoleKind::Slot);
      EXPECT_NEAR(std::hypot(h.end.x - 2.54, h.end.y), 2.54, 1e-6) << arc;
    }
    EXPECT_NEAR(f.holes.back().end.x, 2.54, kEps);
    EXPECT_NEAR(f.holes.back().end.y, 2.54, kEps);
  }
}

TEST(ExcellonReader, RoutedArcOfHugeRadiusStaysBounded) {
  // A centre 1e30 mm away leaves no angular step to divide by; the arc still ends at its
  // end point with a bounded number of segments.
  const DrillFile f =
      read("T1C1.0\nG00X0.0Y0.0\nM15\nG02X1.0Y0.0I1000000000000000000000000000000.0J0\nM16\n");
  ASSERT_FALSE(f.holes.empty());
  EXPECT_LE(f.holes.size(), 720u);
  EXPECT_NEAR(f.holes.back().end.x, 1.0, kEps);
  EXPECT_NEAR(f.holes.back().end.y, 0.0, kEps);
}

TEST(ExcellonReader, RepeatsAddStepsFromTheLastHit) {
  const DrillFile f = read("M48\nINCH,TZ\nT01C0.050\n%\nT01\nX10000Y10000\nR3X1000Y-500\nX0Y0\n");
  ASSERT_EQ(f.holes.size(), 5u);
  EXPECT_NEAR(f.holes[3].x, 25.4 * 1.3, kEps);
  EXPECT_NEAR(f.holes[3].y, 25.4 * 0.85, kEps);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(ExcellonReader, GeneratedHolesAreBounded) {
  // A short text must not turn into billions of holes.
  std::string text = "T1C1\nX0Y0\n";
  for (int i = 0; i < 150; ++i) text += "R9999X0.001\n";
  const DrillFile f = read(text);
  EXPECT_LE(f.holes.size(), 1000001u);
  EXPECT_GE(f.holes.size(), 990000u);
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_TRUE(f.warnings[0].starts_with("重复或圆弧生成的孔过多，已忽略：")) << f.warnings[0];
}

TEST(ExcellonReader, ToolsWithoutHeaderAndToolChanges) {
  // No M48: T1C0.8 defines the tool; in the body a definition is also a tool change, as
  // header-less files drill with it at once.
  const DrillFile f = read("%\nT1C0.8F200S100\nX1.0Y1.0\nT2C1.2\nX2.0Y2.0\nT1\nX3.0Y3.0\n");
  ASSERT_EQ(f.holes.size(), 3u);
  EXPECT_DOUBLE_EQ(f.holes[0].diameter, 0.8);
  EXPECT_DOUBLE_EQ(f.holes[1].diameter, 1.2);
  EXPECT_DOUBLE_EQ(f.holes[2].diameter, 0.8);
  // A definition inside the header does not select the tool.
  const DrillFile h = read("M48\nT1C0.8\n%\nX1.0Y1.0\n");
  EXPECT_TRUE(h.holes.empty());
  ASSERT_EQ(h.warnings.size(), 1u);
  EXPECT_EQ(h.warnings[0], "未定义的刀具 T-1：X1.0Y1.0");
}

TEST(ExcellonReader, ToolsListedInCommentsOfAFileWithoutHeader) {
  // Allegro's NC drill file: no M48, the tools only in comments, sizes in mils, plating per
  // tool; tools in mils mean English coordinates, read 2:4 with leading zeros.
  const DrillFile f = read(
      ";HEADER: board\n"
      ";T01 Holesize 1. = 12.000000 Tolerance = +0.000000/-0.000000 PLATED MILS Quantity = 2\n"
      ";T02 Holesize 2. = 125.000000 Tolerance = +0.000000/-0.000000 NON_PLATED MILS "
      "Quantity = 1\n%\nG90\nT01\nX004450Y000200\nX009874Y002026\nT02\nX001000Y001000\nM30\n");
  ASSERT_EQ(f.holes.size(), 3u);
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  EXPECT_NEAR(f.holes[0].x, 11.303, kEps);
  EXPECT_NEAR(f.holes[0].y, 0.508, kEps);
  EXPECT_NEAR(f.holes[0].diameter, 0.3048, kEps);
  EXPECT_EQ(f.holes[0].plated, true);
  EXPECT_NEAR(f.holes[2].diameter, 3.175, kEps);
  EXPECT_EQ(f.holes[2].plated, false);
  EXPECT_FALSE(f.metric);
  EXPECT_TRUE(f.units_declared);
  EXPECT_FALSE(f.digits_declared);
  EXPECT_EQ(f.implied_decimal_words, 6u);
  // Sizes in millimetres go with metric coordinates.
  const DrillFile mm = read(";T1 Holesize 1. = 0.800000 PLATED MM\nT1\nX012500Y002000\n");
  ASSERT_EQ(mm.holes.size(), 1u);
  EXPECT_TRUE(mm.metric);
  EXPECT_NEAR(mm.holes[0].x, 12.5, kEps);
  EXPECT_NEAR(mm.holes[0].diameter, 0.8, kEps);
}

TEST(ExcellonReader, FormatLineOfACommentHeader) {
  struct Case {
    const char* what;
    const char* text;
    double x;
  };
  const Case cases[] = {
      // The zeros named are the ones left out: "Leading" counts the digits from the right.
      {"Mentor, leading zeros left out",
       "; Format  : 3.3 / Absolute / MM / Leading\nT1C0.8\nX40500\n", 40.5},
      {"Mentor, inch", "; Format  : 2.4 / Absolute / INCH / Trailing\nT1C0.03\nX01\n", 25.4},
      {"KiCad", ";FORMAT={3:3/ absolute / metric / suppress trailing zeros}\nT1C0.8\nX0125\n",
       12.5},
  };
  for (const Case& c : cases) {
    const DrillFile f = read(c.text);
    ASSERT_EQ(f.holes.size(), 1u) << c.what;
    EXPECT_NEAR(f.holes[0].x, c.x, kEps) << c.what;
    EXPECT_TRUE(f.units_declared) << c.what;
    EXPECT_TRUE(f.digits_declared) << c.what;
  }
}

TEST(ExcellonReader, DefaultsApplyWhereTheFileSaysNothing) {
  const DrillDefaults inch24{false, true, 2u, 4u, std::nullopt};
  const DrillFile plain = read_excellon("T1C0.8\nX004450Y000200\n", "a.drl", inch24);
  ASSERT_EQ(plain.holes.size(), 1u);
  EXPECT_NEAR(plain.holes[0].x, 11.303, kEps);
  EXPECT_NEAR(plain.holes[0].diameter, 0.8 * 25.4, kEps);  // tool sizes are in file units
  EXPECT_FALSE(plain.units_declared);
  // The file's own units and digits win over the defaults.
  const DrillFile own =
      read_excellon("M48\nMETRIC,LZ,000.000\nT1C0.8\n%\nT1\nX004450Y000200\n", "b.drl", inch24);
  ASSERT_EQ(own.holes.size(), 1u);
  EXPECT_NEAR(own.holes[0].x, 4.45, kEps);
  EXPECT_TRUE(own.units_declared);
  EXPECT_TRUE(own.digits_declared);
  // A parameter file's units also beat the unit of a comment tool list.
  const DrillDefaults metric{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const DrillFile listed =
      read_excellon(";T1 Holesize 1. = 12.0 PLATED MILS\nT1\nX012500\n", "c.drl", metric);
  ASSERT_EQ(listed.holes.size(), 1u);
  EXPECT_NEAR(listed.holes[0].x, 12.5, kEps);
  EXPECT_NEAR(listed.holes[0].diameter, 0.3048, kEps);
}

TEST(ExcellonReader, RouteFileWithoutToolSizesKeepsItsSlots) {
  const DrillDefaults inch24{false, true, 2u, 4u, std::nullopt};
  const DrillFile f = read_excellon(
      "%\nG90\nF1\nM16\nT01\nM16\nG00X029100Y011200\nG40\nM15\nG01X029100Y013600\nM16\n"
      "G00X034750Y004000\nM15\nG01X034750Y006400\nM16\nM30\n",
      "board.rou", inch24);
  ASSERT_EQ(f.holes.size(), 2u);
  EXPECT_EQ(f.holes[0].kind, HoleKind::Slot);
  EXPECT_NEAR(f.holes[0].x, 73.914, kEps);
  EXPECT_NEAR(f.holes[0].y, (28.448 + 34.544) / 2, kEps);
  EXPECT_NEAR(f.holes[0].end.y, 34.544, kEps);
  EXPECT_EQ(f.holes[0].diameter, 0.0);
  // Once per tool (the feed rate F1 is an unsupported statement, as before).
  EXPECT_EQ(f.warnings,
            (std::vector<std::string>{"忽略不支持的语句：F1",
                                      "刀具 T1 未给出尺寸，孔径按 0 记录：G01X029100Y013600"}));
}

TEST(ExcellonReader, WarningsAndStops) {
  const DrillFile f = read("M48\nT1C1\n%\nT1\nZ5\nG05\nM15\nT9\nX1.0Y1.0\nM30\nX2.0Y2.0\n");
  EXPECT_TRUE(f.holes.empty());
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_EQ(f.warnings[0], "忽略不支持的语句：Z5");
  EXPECT_EQ(f.warnings[1], "未定义的刀具 T9：X1.0Y1.0");
  // A lower-case m48 does not open the header, so its tool line is an ordinary definition
  // and the "INCH" line in it still counts.
  const DrillFile lower = read("m48\nINCH\nT1C0.1\nX1.0\n");
  ASSERT_EQ(lower.holes.size(), 1u);
  EXPECT_FALSE(lower.metric);
}

TEST(ExcellonReader, PlatingFromNameTextAndToolSections) {
  const std::string plated_text = "M48\n;TYPE=PLATED\nT1C1\n%\nT1\nX1.0Y1.0\n";
  EXPECT_EQ(read(",PLATED,\nT1C1\nX1.0\n", "board-NPTH.drl").holes.at(0).plated, false);
  EXPECT_EQ(read("T1C1\nX1.0\n", "board-PTH.drl").holes.at(0).plated, true);
  EXPECT_EQ(read(plated_text, "board.drl").holes.at(0).plated, true);
  EXPECT_EQ(read("T1C1\nX1.0\n", "board.drl").holes.at(0).plated, std::nullopt);
  // A hint past the first 4000 bytes is not seen.
  EXPECT_EQ(read(std::string(4100, ' ') + "\n; ,PLATED,\nT1C1\nX1.0\n").holes.at(0).plated,
            std::nullopt);
  // One header with a plated and a non-plated section: each tool keeps its own.
  const DrillFile mixed =
      read("M48\n;TYPE=PLATED\nT1C0.2\n;TYPE=NON_PLATED\nT5C3.0\n%\nT1\nX1.0\nT5\nX2.0\n");
  ASSERT_EQ(mixed.holes.size(), 2u);
  EXPECT_EQ(mixed.holes[0].plated, true);
  EXPECT_EQ(mixed.holes[1].plated, false);
  EXPECT_EQ(mixed.holes[1].file, "board.drl");
}

TEST(ExcellonReader, FileThatIsNotUtf8KeepsItsHoles) {
  const auto dir = std::filesystem::temp_directory_path() / "kv_excellon_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "gbk.drl";
  {
    std::ofstream out(path, std::ios::binary);
    out << "M48\n;\xB6\xA5\xB2\xE3 \xD7\xEA\xBF\xD7\nT1C0.5\n%\nT1\nX1.0Y1.0\nM30\n";
  }
  auto f = read_excellon_file(path);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->holes.size(), 1u);
  EXPECT_EQ(f->holes.at(0).file, "gbk.drl");
  ASSERT_FALSE(f->warnings.empty());
  EXPECT_EQ(f->warnings[0], "文件含有非 UTF-8 字符，已按替换字符读取");

  auto missing = read_excellon_file(dir / "missing.drl");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().message.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv
