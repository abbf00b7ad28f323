// Reading a text in chunks on several threads gives the layer a single run gives: every
// object, warning, comment, name and attribute, on every line, whatever the chunks guessed.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "core/board/loader.h"
#include "core/gerber/chunked_parse.h"
#include "core/gerber/parser.h"
#include "platform/text.h"
#include "support/corpus_files.h"

namespace kv {
namespace {

GerberLayer parse_in_one_run(std::string_view text) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  return parse_gerber(text, "t.gbr");
}

std::string aperture_text(const ApertureRef& a) {
  if (!a) return "none";
  return fmt::format("D{} shape {} {}x{}", a->d_code, static_cast<int>(a->shape), a->size_x,
                     a->size_y);
}

std::string attributes_text(const AttributeRef& a) {
  if (!a) return "null";
  std::string s;
  for (const auto& [k, v] : *a) s += k + "=" + v + ";";
  return s;
}

// The first difference between two layers, or empty.
std::string difference(const GerberLayer& a, const GerberLayer& b) {
  if (a.warnings != b.warnings) {
    for (std::size_t i = 0; i < std::max(a.warnings.size(), b.warnings.size()); ++i) {
      const std::string wa = i < a.warnings.size() ? a.warnings[i] : "(none)";
      const std::string wb = i < b.warnings.size() ? b.warnings[i] : "(none)";
      if (wa != wb) return fmt::format("warning {}: '{}' vs '{}'", i, wa, wb);
    }
  }
  if (a.comments != b.comments) return "comments differ";
  if (a.layer_names != b.layer_names) return "layer names differ";
  if (a.file_attributes != b.file_attributes) return "file attributes differ";
  if (!(a.format == b.format) || a.inch != b.inch || a.end_code_seen != b.end_code_seen) {
    return "format, unit or end code differ";
  }
  if (!(a.bbox == b.bbox)) return "layer boxes differ";
  if (a.apertures.size() != b.apertures.size() || a.macros.size() != b.macros.size()) {
    return "aperture or macro tables differ";
  }
  if (a.objects.size() != b.objects.size()) {
    return fmt::format("{} objects vs {}", a.objects.size(), b.objects.size());
  }
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const GerberObject& oa = a.objects[i];
    const GerberObject& ob = b.objects[i];
    const auto at = [&](std::string_view what) {
      return fmt::format("object {} (line {}): {}", i, oa.source_line, what);
    };
    if (oa.kind.index() != ob.kind.index()) return at("kind");
    if (oa.source_line != ob.source_line) return at(fmt::format("line {}", ob.source_line));
    if (oa.polarity != ob.polarity) return at("polarity");
    if (!(oa.bbox == ob.bbox)) return at("box");
    if (attributes_text(oa.attributes) != attributes_text(ob.attributes)) return at("attributes");
    if (const auto* fa = std::get_if<Flash>(&oa.kind)) {
      const Flash& fb = std::get<Flash>(ob.kind);
      if (fa->x != fb.x || fa->y != fb.y || fa->rotation != fb.rotation || fa->scale != fb.scale ||
          fa->mirror != fb.mirror) {
        return at("flash");
      }
      if (aperture_text(fa->aperture) != aperture_text(fb.aperture)) return at("flash aperture");
    } else if (const auto* da = std::get_if<Draw>(&oa.kind)) {
      const Draw& db = std::get<Draw>(ob.kind);
      if (!std::equal(da->path.begin(), da->path.end(), db.path.begin(), db.path.end()) ||
          da->is_arc != db.is_arc) {
        return at("draw");
      }
      if (aperture_text(da->aperture) != aperture_text(db.aperture)) return at("draw aperture");
    } else if (std::get<Region>(oa.kind).contours != std::get<Region>(ob.kind).contours) {
      return at("region");
    }
  }
  return {};
}

// Texts built to meet each thing a chunk has to guess, or cannot: every cut of them, down to
// a chunk of a few blocks, must still give the single run's layer.
std::string strokes(int from, int count, int step = 1) {
  std::string s;
  for (int k = from; k < from + count; ++k) {
    s += fmt::format("X{}Y{}D02*\nX{}Y{}D01*\n", k * 100, k * 37 % 1000, k * 100 + 50,
                     (k * 37 + step) % 1000);
  }
  return s;
}

std::string flashes(int from, int count) {
  std::string s;
  for (int k = from; k < from + count; ++k) s += fmt::format("X{}Y{}D03*\n", k * 80, k * 13 % 700);
  return s;
}

std::string head() {
  return "G04 test*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\n%ADD11R,1.0X0.6*%\n"
         "%AMBOX*21,1,$1,$2,0,0,0*%\n%ADD12BOX,2X1*%\n";
}

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"strokes and flashes under several apertures",
                 head() + "D10*\n" + strokes(0, 60) + "D11*\n" + flashes(0, 40) + "G54D12*\n" +
                     flashes(40, 40) + "D10*\n" + strokes(60, 60) + "M02*\n"});
  out.push_back(
      {"one aperture selected once, far back", head() + "D11*\n" + flashes(0, 400) + "M02*\n"});
  out.push_back({"polarity changes", head() + "D10*\n" + strokes(0, 30) + "%LPC*%\n" +
                                         strokes(30, 30) + "%LPD*%\n" + flashes(0, 30) +
                                         "%LPC*%\n" + flashes(30, 60) + "M02*\n"});
  {
    std::string regions = head();
    for (int r = 0; r < 12; ++r) {
      regions += fmt::format("G36*\nX{}Y0D02*\n", r * 1000);
      for (int k = 1; k < 30; ++k) regions += fmt::format("X{}Y{}D01*\n", r * 1000 + k * 20, k * 7);
      regions += fmt::format("X{}Y0D01*\nG37*\n", r * 1000);
    }
    out.push_back({"long regions one after another", regions + "M02*\n"});
  }
  out.push_back({"a region left open at the end",
                 head() + "D10*\n" + strokes(0, 40) + "G36*\nX0Y0D02*\n" + [] {
                   std::string s;
                   for (int k = 1; k < 80; ++k) s += fmt::format("X{}Y{}D01*\n", k * 10, k * 3);
                   return s;
                 }()});
  out.push_back({"apertures and macros defined between the objects",
                 head() + "D10*\n" + strokes(0, 40) + "%ADD20C,0.8*%\nD20*\n" + flashes(0, 40) +
                     "%AMRING*1,1,$1,0,0*1,0,$2,0,0*%\n%ADD21RING,1X0.5*%\nD21*\n" +
                     flashes(40, 40) + "%ADD10C,0.9*%\nD10*\n" + strokes(40, 40)});
  out.push_back({"object attributes set and deleted",
                 head() + "D10*\n%TO.N,GND*%\n" + strokes(0, 40) + "%TO.C,R1*%\n" + flashes(0, 30) +
                     "%TD.N*%\n" + flashes(30, 30) + "%TD*%\n" + "G04 #@! TO.P,U1,3*\n" +
                     strokes(40, 30)});
  out.push_back({"file attributes and layer names in the body",
                 head() + "D10*\n" + strokes(0, 40) + "%TF.Part,Single*%\n%LNfirst*%\n" +
                     strokes(40, 40) + "%LNsecond*%\n%INimage*%\n" + flashes(0, 40)});
  out.push_back({"a program end in the middle, more after it",
                 head() + "D10*\n" + strokes(0, 50) + "M02*\n" + strokes(50, 50)});
  out.push_back({"M01 and M00", head() + "D10*\n" + strokes(0, 40) + "M01*\n" + strokes(40, 40) +
                                    "M00*\n" + strokes(80, 40)});
  out.push_back({"incremental coordinates",
                 head() + "G91*\nD10*\n" + strokes(0, 80) + "G90*\n" + strokes(80, 40)});
  out.push_back({"unit and mode changes", head() + "D10*\n" + strokes(0, 30) + "G70*\n" +
                                              strokes(30, 30) + "G71*\nG02*\n" +
                                              "X100Y100I50J0D01*\nG75*\nX200Y0I50J0D01*\nG01*\n" +
                                              strokes(60, 30) + "%MOIN*%\n" + flashes(0, 30)});
  out.push_back({"arcs, clockwise and counter-clockwise, single and multi quadrant",
                 head() + "D10*\nG74*\n" + [] {
                   std::string s;
                   for (int k = 0; k < 80; ++k) {
                     s += fmt::format("X{}Y0D02*\nG0{}X{}Y500I250J0D01*\n", k * 1000, 2 + k % 2,
                                      k * 1000 + 500);
                     if (k % 17 == 0) s += k % 34 == 0 ? "G75*\n" : "G74*\n";
                   }
                   return s;
                 }()});
  out.push_back({"step and repeat and aperture blocks",
                 head() + "D10*\n" + strokes(0, 20) + "%SRX3Y2I5.0J4.0*%\n" + flashes(0, 20) +
                     "%SR*%\n%ABD30*%\nD11*\n" + flashes(20, 10) + "%AB*%\nD30*\n" +
                     flashes(30, 20) + strokes(20, 30)});
  // A chunk that only moves uses no aperture: the one in force goes on past it, whatever the
  // chunk guessed (here the selection "X0D11*" is not one the text is searched for).
  out.push_back({"an aperture selected in a block with a coordinate, then only moves",
                 head() + "D10*\n" + strokes(0, 20) + "X0D11*\n" +
                     [] {
                       std::string s;
                       for (int k = 0; k < 40; ++k)
                         s += fmt::format("X{}Y{}D02*\n", k * 90, k * 11);
                       return s;
                     }() +
                     flashes(0, 40)});
  // The aperture an aperture block defines is there for every later chunk, also when the
  // block is closed on the way from one chunk to the next. (An empty block leaves the rest of
  // the state as it was, so that the later chunks' guesses hold.)
  out.push_back({"empty aperture blocks in the body, selected long after",
                 head() + "D10*\n" + strokes(0, 20) + "%ABD31*%\nG04 nothing in it yet*\n" +
                     "%AB*%\n" + strokes(20, 30) + "D31*\n" + flashes(0, 10) + "D10*\n" +
                     strokes(50, 20) + "%SRX2Y1I3.0J0*%\n%ABD32*%\nG04 nor in this one*\n" +
                     "%SR*%\n" + strokes(70, 30) + "D32*\n" + flashes(10, 10) + "D11*\n" +
                     flashes(20, 10)});
  out.push_back(
      {"image parameters in the body",
       head() + "D10*\n" + strokes(0, 40) + "%MIA1B0*%\n%OFA1.0B0.5*%\n" + strokes(40, 40)});
  {
    std::string bad = head() + "D10*\n";
    for (int k = 0; k < 260; ++k) bad += fmt::format("X{}Y5D01*\nD{}*\nQ{}*\n", k * 10, 50 + k, k);
    out.push_back({"more than 200 warnings", bad});
  }
  {
    std::string many = head();
    for (int k = 0; k < 40; ++k) many += fmt::format("%AMM{}*1,1,$1,0,0*1,0,$9,0,0*%\n", k);
    for (int k = 0; k < 260; ++k) many += fmt::format("X{}Y5D01*\nQ{}*\n", k * 10, k);
    for (int k = 0; k < 40; ++k) many += fmt::format("%ADD{}M{}*%\nX{}Y0D03*\n", 40 + k, k, k);
    out.push_back({"macro warnings past the line-warning limit", many});
  }
  out.push_back({"percent signs and star-like text in comments",
                 head() + "D10*\n" + strokes(0, 30) + "G04 100% scale*\nG04 D11* X1Y1D03*\n" +
                     "G04 #@! %TF.FileFunction,Copper,L1,Top*%\n" + strokes(30, 60)});
  {
    std::string crlf = head() + "D10*\n" + strokes(0, 60) + "D11*\n" + flashes(0, 60);
    std::string out_text;
    for (char c : crlf) {
      if (c == '\n') out_text += '\r';
      out_text += c;
    }
    out.push_back({"CR LF line ends", out_text});
  }
  out.push_back({"blocks broken over lines", head() + "D10*\n" + strokes(0, 30) +
                                                 "X12\n34Y56\n78D01*\nX9\nY9D0\n2*\n" +
                                                 strokes(30, 30)});
  out.push_back({"no head at all", strokes(0, 60) + flashes(0, 60)});
  out.push_back({"only a head", head() + "%LPD*%\n%TF.Part,Single*%\n"});
  return out;
}

TEST(ChunkedParse, EveryCutOfTheCasesGivesTheSingleRunsLayer) {
  for (const Case& c : cases()) {
    const GerberLayer expected = parse_in_one_run(c.text);
    for (const std::size_t chunk : {std::size_t{16}, std::size_t{100}, std::size_t{700}}) {
      ChunkedParseStats stats;
      const GerberLayer got = parse_gerber_in_chunks(c.text, "t.gbr", nullptr, chunk, &stats, true);
      EXPECT_EQ(difference(expected, got), "") << c.name << ", chunks of " << chunk << " bytes";
    }
  }
}

TEST(ChunkedParse, ChunksOfPlainFilesAreKeptAsReadAhead) {
  // The guesses are right on ordinary files: strokes under an aperture selected long before,
  // flashes, regions one after another. (Were they wrong, the layer would still be right, but
  // read once more.)
  for (const Case& c : cases()) {
    const std::string name = c.name;
    if (name != "one aperture selected once, far back" &&
        name != "strokes and flashes under several apertures" &&
        name != "long regions one after another" && name != "polarity changes") {
      continue;
    }
    ChunkedParseStats stats;
    (void)parse_gerber_in_chunks(c.text, "t.gbr", nullptr, 400, &stats, true);
    EXPECT_GE(stats.chunks.load(), 4u) << name;
    EXPECT_EQ(stats.kept.load(), stats.chunks.load()) << name;
  }
}

TEST(ChunkedParse, ABudgetSpentInAChunkStopsTheLayerAsInOneRun) {
  const std::string text = head() + "D11*\n" + flashes(0, 20000);
  ObjectBudget one_run(9000);
  ObjectBudget chunked(9000);
  const GerberLayer expected = [&] {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    return parse_gerber(text, "t.gbr", &one_run);
  }();
  const GerberLayer got = parse_gerber_in_chunks(text, "t.gbr", &chunked, 4096, nullptr, true);
  EXPECT_TRUE(one_run.exceeded.load());
  EXPECT_TRUE(chunked.exceeded.load());
  ASSERT_FALSE(got.warnings.empty());
  EXPECT_NE(got.warnings.back().find("停止读取"), std::string::npos);
  // Objects beyond the limit are not all kept; those kept are charged once.
  EXPECT_LT(got.objects.size(), 20000u);
  EXPECT_EQ(chunked.used.load(), got.objects.size());

  // Within the budget every object is charged exactly once.
  ObjectBudget ample(100000);
  const GerberLayer all = parse_gerber_in_chunks(text, "t.gbr", &ample, 4096, nullptr, true);
  EXPECT_EQ(all.objects.size(), 20000u);
  EXPECT_EQ(ample.used.load(), 20000u);
  EXPECT_FALSE(ample.exceeded.load());
}

TEST(ChunkedParse, SmallTextsAndSingleThreadsAreReadInOneRun) {
  EXPECT_EQ(gerber_chunk_bytes(10000), 0u);
  EXPECT_GT(gerber_chunk_bytes(std::size_t{4} << 20), 0u);
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(gerber_chunk_bytes(std::size_t{4} << 20), 0u);
}

TEST(ChunkedParse, OtherThreadsHelpWithALargeParse) {
  // A thread with nothing else to do (here: one calling help_gerber_parses, as the loader's
  // threads do between files) reads chunks ahead; the layer is still the single run's.
  std::string text = head() + "D11*\n" + flashes(0, 100000) + "D10*\n" + strokes(0, 40000);
  const GerberLayer expected = parse_in_one_run(text);
  std::atomic<bool> done{false};
  std::atomic<std::size_t> helped{0};
  std::thread helper([&] {
    while (!done.load()) helped += help_gerber_parses() ? 1 : 0;
  });
  ChunkedParseStats stats;
  const GerberLayer got = parse_gerber_in_chunks(text, "t.gbr", nullptr, 32 << 10, &stats);
  done.store(true);
  helper.join();
  EXPECT_EQ(difference(expected, got), "");
  EXPECT_GT(stats.chunks.load(), 0u);
  EXPECT_EQ(stats.kept.load(), stats.chunks.load());
  EXPECT_FALSE(help_gerber_parses());  // nothing is left open
}

// A thread that still has files of its own helps only a parse of 1 MiB or more; a thread out
// of files helps any. Here the parse has no helpers of its own (one thread allowed), so the
// chunks read ahead are the outside thread's. Whether that thread comes in time is up to the
// scheduler: a parse it may help is run until it has helped (it always does within a few
// runs), one it may not help is run as often and must never be helped.
TEST(ChunkedParse, ThreadsWithFilesOfTheirOwnHelpOnlyTheLargestParses) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  std::string small = head() + "D11*\n" + flashes(0, 30000) + "D10*\n" + strokes(0, 4000);
  std::string large = small;
  for (int k = 1; large.size() < (std::size_t{1} << 20); ++k) large += flashes(k * 30000, 30000);
  ASSERT_LT(small.size(), std::size_t{1} << 20);
  const GerberLayer small_layer = parse_in_one_run(small);
  const GerberLayer large_layer = parse_in_one_run(large);
  // Chunks read ahead in one parse of `text` while another thread helps as `out_of_files` says.
  const auto chunks_read_ahead = [&](const std::string& text, bool out_of_files) {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread helper([&] {
      started.store(true);
      while (!done.load()) help_gerber_parses(out_of_files);
    });
    while (!started.load()) std::this_thread::yield();
    ChunkedParseStats stats;
    const GerberLayer got = parse_gerber_in_chunks(text, "t.gbr", nullptr, 32 << 10, &stats);
    done.store(true);
    helper.join();
    EXPECT_EQ(difference(&text == &small ? small_layer : large_layer, got), "");
    return stats.chunks.load();
  };
  for (const bool out_of_files : {false, true}) {
    for (const std::string* text : {&small, &large}) {
      const bool may_help = out_of_files || text == &large;
      std::size_t runs = 0;
      std::size_t helped_runs = 0;
      while (runs < 20 && !(may_help && helped_runs > 0)) {
        ++runs;
        helped_runs += chunks_read_ahead(*text, out_of_files) > 0 ? 1 : 0;
      }
      EXPECT_EQ(helped_runs > 0, may_help)
          << text->size() << " bytes, out of files " << out_of_files << ", " << runs << " runs";
    }
  }
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ChunkedParse, CorpusFilesGiveTheSingleRunsLayer) {
  std::size_t files = 0, kept = 0, chunks = 0;
  for (const test::CorpusFile& f : test::corpus_files()) {
    if (f.name.ends_with(".md") || sniff_layer_file(f.path) != FileKind::Gerber) continue;
    std::string text = read_file(f.path);
    // parse_gerber repairs a text that is not UTF-8 before any chunk is cut; so does this test.
    if (!is_valid_utf8(text)) text = decode_utf8_lossy(text);
    ++files;
    const GerberLayer expected = parse_in_one_run(text);
    // Chunks far smaller than the reader would choose, so that every file is cut many times.
    const std::size_t chunk = std::max<std::size_t>(2048, text.size() / 24);
    ChunkedParseStats stats;
    const GerberLayer got = parse_gerber_in_chunks(text, "t.gbr", nullptr, chunk, &stats, true);
    EXPECT_EQ(difference(expected, got), "") << f.name;
    chunks += stats.chunks.load();
    kept += stats.kept.load();
    // As the reader runs it: only the threads that are free read ahead.
    EXPECT_EQ(difference(expected, parse_gerber_in_chunks(text, "t.gbr", nullptr, chunk)), "")
        << f.name << ", read ahead by free threads";
  }
  ASSERT_GT(files, 0u) << "the corpus is missing";
  // Nearly every guess is right on real files.
  EXPECT_GT(chunks, 500u);
  EXPECT_GE(kept * 10, chunks * 9) << kept << " of " << chunks << " chunks kept";
}

}  // namespace
}  // namespace kv
