// Archives built in the test, honest and hostile: escaping paths, a bomb, damaged and
// truncated entries, duplicate names, planted links and a folder another instance holds.
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/loader.h"
#include "platform/fs.h"
#include "platform/zip_archive.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/zip_files.h"

namespace kv {
namespace {

using test::make_zip;
using test::TempDir;
using Entry = test::ZipEntry;

constexpr std::string_view kGerber =
    "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D03*\nM02*\n";
constexpr std::string_view kDrill = "M48\nMETRIC\nT1C0.8\n%\nT1\nX1.0Y1.0\nM30\n";

std::string read_bytes(const std::filesystem::path& p) { return test::read_file(p); }

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The offset of an entry's data, found through its local header.
std::size_t entry_data_offset(const std::string& zip, std::string_view name) {
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
       at = zip.find("PK\x03\x04", at + 1)) {
    const auto u16 = [&](std::size_t o) {
      return static_cast<std::size_t>(static_cast<unsigned char>(zip[o])) |
             static_cast<std::size_t>(static_cast<unsigned char>(zip[o + 1])) << 8;
    };
    const std::size_t nlen = u16(at + 26);
    const std::size_t xlen = u16(at + 28);
    if (zip.compare(at + 30, nlen, name) == 0) return at + 30 + nlen + xlen;
  }
  ADD_FAILURE() << "no local header for " << name;
  return 0;
}

// Rewrites the uncompressed size an entry's local header and its directory record declare.
void declare_size(std::string& zip, std::string_view name, std::uint32_t size) {
  const auto put32 = [&](std::size_t o) {
    for (int i = 0; i < 4; ++i) zip[o + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  int found = 0;
  for (const auto& [magic, name_at, size_at] :
       {std::tuple{std::string_view("PK\x03\x04"), 30, 22},
        std::tuple{std::string_view("PK\x01\x02"), 46, 24}}) {
    for (std::size_t at = zip.find(magic); at != std::string::npos; at = zip.find(magic, at + 1)) {
      if (zip.compare(at + name_at, name.size(), name) == 0) {
        put32(at + size_at);
        ++found;
      }
    }
  }
  ASSERT_EQ(found, 2) << name;
}

// Each test gets its own temporary directory, so extraction folders land inside it.
class ZipLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmp_ = old;
    tmp_ = dir_.path() / "tmp";
    std::filesystem::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmp_) {
      setenv("TMPDIR", old_tmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::filesystem::path extraction_folder(const std::filesystem::path& zip) const {
    return tmp_ / fmt::format("kelvora_zip_{:016x}", archive_fingerprint(zip));
  }
  static bool has_message(const Board& b, std::string_view text) {
    return std::find(b.messages.begin(), b.messages.end(), text) != b.messages.end();
  }
  static std::vector<std::string> layer_names(const Board& b) {
    std::vector<std::string> out;
    for (const auto& r : b.layers) out.push_back(r.name);
    return out;
  }

  TempDir dir_;
  std::filesystem::path tmp_;
  std::optional<std::string> old_tmp_;
};

TEST(SafeEntryPath, RejectsEscapesAndNormalisesSeparators) {
  struct Case {
    std::string_view name;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"plot/board.gtl", "plot/board.gtl"},
      {"Gerber\\board.GTL", "Gerber/board.GTL"},
      {"./a//b/./c.drl", "a/b/c.drl"},
      {"../evil.gbr", std::nullopt},
      {"a/../../up.gbr", std::nullopt},
      {"a/../b.gbr", std::nullopt},
      {"sub\\..\\..\\bs.gbr", std::nullopt},
      {"/abs.gbr", std::nullopt},
      {"\\\\server\\share\\x.gbr", std::nullopt},
      {"C:/drive.gbr", std::nullopt},
      {"c:drive.gbr", std::nullopt},
      {std::string_view("a\0b.gbr", 7), std::nullopt},
      {"./", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = safe_entry_path(c.name);
    if (c.path) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->generic_string(), *c.path) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name;
    }
  }
}

TEST_F(ZipLoad, EscapingEntriesAreSkippedAndReported) {
  const auto zip = dir_.path() / "board.zip";
  make_zip(zip, {{"../evil.gbr", std::string(kGerber)},
                 {"/abs_kv_test.gbr", std::string(kGerber)},
                 {"C:/drive.gbr", std::string(kGerber)},
                 {"a/../../up.gbr", std::string(kGerber)},
                 {"sub\\..\\..\\bs.gbr", std::string(kGerber)},
                 {"plot/", ""},
                 {"Gerber\\board.GTL", std::string(kGerber)},
                 {"./plot/./b.drl", std::string(kDrill)}});
  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"board.GTL", "b.drl"}));
  EXPECT_EQ(board->source_path, zip);
  const auto root = extraction_folder(zip);
  EXPECT_EQ(board->layers[0].path, root / "Gerber" / "board.GTL");
  for (const char* name : {"../evil.gbr", "/abs_kv_test.gbr", "C:/drive.gbr", "a/../../up.gbr",
                           "sub\\..\\..\\bs.gbr"}) {
    EXPECT_TRUE(has_message(*board, fmt::format("ZIP 条目路径不安全，已跳过：{}", name))) << name;
  }
  for (const auto& escaped :
       {tmp_ / "evil.gbr", tmp_ / "up.gbr", tmp_ / "bs.gbr", dir_.path() / "evil.gbr",
        std::filesystem::path("/abs_kv_test.gbr")}) {
    EXPECT_FALSE(std::filesystem::exists(escaped)) << escaped;
  }
}

TEST_F(ZipLoad, BombAndTooManyEntriesAreRefusedWithAClearError) {
  const ZipLimits limits{1 << 20, 10};
  const auto bomb = dir_.path() / "bomb.zip";
  make_zip(bomb, {{"board.gtl", std::string(kGerber)}, {"zeros.gbr", std::string(8 << 20, '0')}});
  ASSERT_LT(std::filesystem::file_size(bomb), 100000u);
  auto board = load_board(bomb, nullptr, false, limits);
  ASSERT_FALSE(board.has_value());
  EXPECT_EQ(board.error().message, "ZIP 压缩包解压后超过 1 MB 的上限，疑似压缩炸弹，已停止解压");
  // Nothing of it stays on disk.
  EXPECT_FALSE(std::filesystem::exists(extraction_folder(bomb) / "zeros.gbr"));

  std::vector<Entry> many;
  for (int i = 0; i < 11; ++i) many.push_back({fmt::format("f{}.gbr", i), std::string(kGerber)});
  const auto crowd = dir_.path() / "crowd.zip";
  make_zip(crowd, many);
  board = load_board(crowd, nullptr, false, limits);
  ASSERT_FALSE(board.has_value());
  EXPECT_EQ(board.error().message, "ZIP 压缩包条目过多（11 个，上限 10 个），已拒绝解压");
  EXPECT_TRUE(load_board(crowd, nullptr, false, ZipLimits{1 << 20, 11}).has_value());
}

TEST_F(ZipLoad, DamagedEntriesAreReportedAndNeverParsed) {
  const auto zip = dir_.path() / "damaged.zip";
  std::string big_gerber(kGerber);
  for (int i = 0; i < 2000; ++i)
    big_gerber.insert(big_gerber.size() - 5, fmt::format("X{}Y{}D03*\n", i, i));
  make_zip(zip, {{"good.gtl", std::string(kGerber)},
                 {"bad.gtp", std::string(kGerber) + "G04 MARKER*\n", true},
                 {"cut.gbs", big_gerber}});
  std::string bytes = read_bytes(zip);
  // A changed byte in the stored entry (its check sum no longer fits) ...
  const std::size_t marker = bytes.find("MARKER");
  ASSERT_NE(marker, std::string::npos);
  bytes[marker] = 'm';
  // ... and a run of garbage inside the compressed one.
  const std::size_t data = entry_data_offset(bytes, "cut.gbs");
  for (std::size_t i = 20; i < 60; ++i) bytes[data + i] = static_cast<char>(0xFF);
  write_bytes(zip, bytes);

  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"good.gtl"}));
  int failures = 0;
  for (const auto& m : board->messages) {
    if (m.starts_with("ZIP 条目解压失败，已跳过：bad.gtp（") ||
        m.starts_with("ZIP 条目解压失败，已跳过：cut.gbs（")) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(std::filesystem::exists(extraction_folder(zip) / "bad.gtp"));
  EXPECT_FALSE(std::filesystem::exists(extraction_folder(zip) / "cut.gbs"));

  // An archive cut short loses its directory: a clear error, no board.
  write_bytes(zip, bytes.substr(0, bytes.size() / 2));
  auto cut = load_board(zip, nullptr, false);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().message.starts_with("无法打开 ZIP 压缩包：")) << cut.error().message;
}

// An entry whose data runs longer than its directory record declares is skipped with that
// said; a stored one libzip itself finds inconsistent. The others load.
TEST_F(ZipLoad, EntryLongerThanDeclaredIsSkipped) {
  const auto zip = dir_.path() / "longer.zip";
  std::string copper(kGerber);
  for (int i = 0; i < 200; ++i) copper.insert(copper.size() - 5, fmt::format("X{}Y0D03*\n", i));
  make_zip(zip,
           {{"good.gtl", std::string(kGerber)}, {"long.gbl", copper}, {"long.gtp", copper, true}});
  std::string bytes = read_bytes(zip);
  declare_size(bytes, "long.gbl", 100);
  declare_size(bytes, "long.gtp", 100);
  write_bytes(zip, bytes);
  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"good.gtl"}));
  EXPECT_TRUE(
      has_message(*board, "ZIP 条目解压失败，已跳过：long.gbl（数据长于目录所写的 100 字节）"));
  EXPECT_EQ(std::count_if(board->messages.begin(), board->messages.end(),
                          [](const std::string& m) {
                            return m.starts_with("ZIP 条目解压失败，已跳过：long.gtp（");
                          }),
            1);
}

TEST_F(ZipLoad, DuplicateNamesKeepTheFirstEntry) {
  const auto zip = dir_.path() / "dup.zip";
  make_zip(zip, {{"plot/a.gtl", std::string(kGerber)}, {"plot/b.gtl", "G04 second*\n%FS"}});
  std::string bytes = read_bytes(zip);
  for (std::size_t at = bytes.find("plot/b.gtl"); at != std::string::npos;
       at = bytes.find("plot/b.gtl", at)) {
    bytes[at + 5] = 'a';
  }
  write_bytes(zip, bytes);
  auto board = load_board(zip, nullptr, false);
  if (!board.has_value()) {
    // A reader may refuse such an archive outright; then the user gets its text.
    EXPECT_TRUE(board.error().message.starts_with("无法打开 ZIP 压缩包："));
    return;
  }
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"a.gtl"}));
  EXPECT_TRUE(has_message(*board, "ZIP 条目重名，已跳过重复的一项：plot/a.gtl"));
  ASSERT_TRUE(board->layers[0].gerber_layer);
  EXPECT_EQ(board->layers[0].gerber_layer->objects.size(), 1u);  // the first entry's flash
  EXPECT_TRUE(board->layers[0].gerber_layer->comments.empty());  // not the second's comment
}

// An archive is unpacked into memory, or written out when it would hold too much there.
constexpr std::uint64_t kHeldInMemory = ZipLimits{}.max_held_bytes;
constexpr std::uint64_t kWrittenOut = 0;

// Files are parsed while the rest of the archive is still being unpacked. The board is
// exactly the one its unpacked folder gives, whether the archive is held in memory or written
// out, and only listed files count against the object bound, though an unlisted copy deeper
// down is read ahead too.
TEST_F(ZipLoad, ArchiveLoadsAsItsUnpackedFolder) {
  const auto flashes = [](int n) {
    std::string s = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,1.0X0.6*%\nD10*\n";
    for (int i = 0; i < n; ++i) s += fmt::format("X{}Y0D03*\n", i * 2000000);
    return s + "M02*\n";
  };
  const std::vector<Entry> entries = {
      {"plot/board.gtl", flashes(30)},
      {"plot/board.gtp", flashes(20)},
      {"plot/board.drl", "M48\nMETRIC\nT1C0.8\n%\nT1\nX1.0Y1.0\nX2.0Y1.0\nM30\n"},
      {"plot/readme.txt", "made by hand\n"},
      {"plot/old/board.gtl", flashes(500)},  // not listed: plot holds the layers
  };
  const auto zip = dir_.path() / "board.zip";
  make_zip(zip, entries);
  const auto unpacked = dir_.path() / "unpacked";
  for (const Entry& e : entries) {
    std::filesystem::create_directories((unpacked / e.name).parent_path());
    write_bytes(unpacked / e.name, e.data);
  }
  const auto summary = [](const Board& b) {
    std::vector<std::string> out;
    for (const LayerRecord& r : b.layers) {
      out.push_back(fmt::format("{} kind {} class {} objects {} error {}", r.name,
                                static_cast<int>(r.file_kind), static_cast<int>(r.layer_class.kind),
                                r.gerber_layer ? r.gerber_layer->objects.size() : 0,
                                r.parse_error.value_or("-")));
    }
    out.push_back(fmt::format("holes {} pads {}", b.holes.size(), b.top_pads.size()));
    return out;
  };
  // 30 + 20 flashes and 2 holes are listed, 550 flashes are read ahead. At 551 the read-ahead
  // is used and only the listed files count; at 52 it runs past its own bound and the files
  // are read afresh; below 52 the load fails as from the folder.
  struct Case {
    std::uint64_t max_objects;
    bool loads;
  };
  for (const std::uint64_t held : {kHeldInMemory, kWrittenOut}) {
    for (const Case c :
         {Case{kMaxBoardObjects, true}, Case{551, true}, Case{52, true}, Case{51, false}}) {
      SCOPED_TRACE(fmt::format("max objects {}, held {}", c.max_objects, held));
      LoadLimits limits;
      limits.max_board_objects = c.max_objects;
      ZipLimits zip_limits;
      zip_limits.max_held_bytes = held;
      auto progress = std::make_shared<LoadProgress>();
      auto from_zip = load_board(zip, progress, true, zip_limits, limits);
      auto from_folder = load_board(unpacked, nullptr, true, {}, limits);
      ASSERT_EQ(from_zip.has_value(), c.loads);
      ASSERT_EQ(from_folder.has_value(), c.loads);
      if (!c.loads) {
        EXPECT_EQ(from_zip.error().message, from_folder.error().message);
        continue;
      }
      EXPECT_EQ(summary(*from_zip), summary(*from_folder));
      // The progress ends on the listed files, not the entries counted while unpacking.
      EXPECT_EQ(progress->total.load(), 4u);
      EXPECT_EQ(progress->done.load(), 4u);
      EXPECT_EQ(progress->stage.load(), LoadStage::Building);
      EXPECT_EQ(from_zip->top_pads.size(), 20u);
      EXPECT_TRUE(std::filesystem::is_empty(tmp_));
    }
  }
}

// The files the load reads beside the layers (the extension report, a drill file's parameter
// file) and a file whose bytes are never read come out of an archive as from its folder.
TEST_F(ZipLoad, ReportAndParameterFileAreReadFromTheArchive) {
  const std::vector<Entry> entries = {
      {"cam/b.gtp", std::string(kGerber)},
      {"cam/b.EXTREP", ".GTP Top Paste\n"},
      {"cam/ncdrill-1-2.drl", "T01C0.012\n%\nG90\nT01\nX004450Y000200\nX009874Y002026\nM30\n"},
      {"cam/nc_param.txt",
       "INTEGER-PLACES 2\nDECIMAL-PLACES 4\nOUTPUT-UNITS ENGLISH\nSUPPRESS-LEAD-ZEROES NO\n"},
      {"cam/drawing.pdf", "%PDF-1.4 " + std::string(3000, 'p')},
      {"docs/", ""},
  };
  const auto zip = dir_.path() / "cam.zip";
  make_zip(zip, entries);
  const auto unpacked = dir_.path() / "unpacked";
  for (const Entry& e : entries) {
    std::filesystem::create_directories((unpacked / e.name).parent_path());
    if (!e.name.ends_with('/')) write_bytes(unpacked / e.name, e.data);
  }
  const auto summary = [](const Board& b) {
    std::vector<std::string> out;
    for (const LayerRecord& r : b.layers) {
      out.push_back(fmt::format("{} {} bytes kind {} label {}", r.name, r.file_size,
                                static_cast<int>(r.file_kind), r.layer_class.label));
    }
    for (const Hole& h : b.holes) {
      out.push_back(fmt::format("hole {:.5f} {:.5f} {:.4f}", h.x, h.y, h.diameter));
    }
    out.insert(out.end(), b.messages.begin(), b.messages.end());
    return out;
  };
  auto from_folder = load_board(unpacked, nullptr, false);
  ASSERT_TRUE(from_folder.has_value()) << from_folder.error().message;
  ASSERT_EQ(from_folder->holes.size(), 2u);
  EXPECT_NEAR(from_folder->holes[0].x, 11.303, 1e-9);  // the parameter file's format
  EXPECT_EQ(from_folder->layers.at(0).layer_class.label, "Top Paste");  // the report's name
  for (const std::uint64_t held : {kHeldInMemory, kWrittenOut}) {
    SCOPED_TRACE(held);
    ZipLimits limits;
    limits.max_held_bytes = held;
    auto from_zip = load_board(zip, nullptr, false, limits);
    ASSERT_TRUE(from_zip.has_value()) << from_zip.error().message;
    EXPECT_EQ(summary(*from_zip), summary(*from_folder));
    EXPECT_EQ(from_zip->layers.at(0).path, extraction_folder(zip) / "cam" / "b.gtp");
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
  }
}

// Everything is read during the load, so the extraction folder goes with it, whether the load
// succeeds or fails; only a crashed run leaves one behind.
TEST_F(ZipLoad, ExtractionFolderIsRemovedAfterTheLoad) {
  const auto zip = dir_.path() / "board.zip";
  make_zip(zip,
           {{"plot/board.gtl", std::string(kGerber)}, {"plot/board.drl", std::string(kDrill)}});
  auto board = load_board(zip, nullptr, true);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_EQ(board->layers.size(), 2u);
  EXPECT_EQ(board->holes.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
  // A load that fails after unpacking leaves nothing either.
  LoadLimits tight;
  tight.max_board_objects = 0;
  EXPECT_FALSE(load_board(zip, nullptr, false, {}, tight).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_F(ZipLoad, SameArchiveReusesItsFolderEmptiedFirst) {
  const auto zip = dir_.path() / "BOARD.ZIP";
  make_zip(zip, {{"board.gtl", std::string(kGerber)}});
  auto first = load_board(zip, nullptr, false);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  const auto folder = extraction_folder(zip);
  ASSERT_EQ(first->layers.at(0).path, folder / "board.gtl");
  // What a crashed run of the same archive left behind is cleared before unpacking.
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "stray.gbr") << kGerber;
  auto second = load_board(zip, nullptr, false);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(layer_names(*second), (std::vector<std::string>{"board.gtl"}));
  EXPECT_FALSE(std::filesystem::exists(folder / "stray.gbr"));
  // After the archive changed size it gets a folder of its own.
  make_zip(zip, {{"board.gtl", std::string(kGerber)}, {"board.drl", std::string(kDrill)}});
  EXPECT_NE(extraction_folder(zip), folder);
  auto third = load_board(zip, nullptr, false);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->layers.at(0).path.parent_path(), extraction_folder(zip));
  EXPECT_EQ(third->holes.size(), 1u);
}

TEST_F(ZipLoad, PlantedLinkAndForeignFolderAreLeftAlone) {
  const auto zip = dir_.path() / "board.zip";
  make_zip(zip, {{"board.gtl", std::string(kGerber)}});
  const auto victim = dir_.path() / "victim";
  std::filesystem::create_directories(victim);
  std::ofstream(victim / "precious.txt") << "keep me";
  std::filesystem::create_directory_symlink(victim, extraction_folder(zip));
  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_TRUE(std::filesystem::exists(victim / "precious.txt"));
  EXPECT_FALSE(std::filesystem::exists(victim / "board.gtl"));
  const auto used = board->layers.at(0).path.parent_path();
  EXPECT_TRUE(
      used.filename().string().starts_with(extraction_folder(zip).filename().string() + "_"));
  EXPECT_FALSE(std::filesystem::exists(used));
  EXPECT_TRUE(std::filesystem::is_symlink(extraction_folder(zip)));
}

TEST_F(ZipLoad, FolderOfARunningLoadIsNotTouched) {
  const auto zip = dir_.path() / "board.zip";
  make_zip(zip, {{"board.gtl", std::string(kGerber)}});
  const auto folder = extraction_folder(zip);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "in_use.gtl") << kGerber;
  // Another instance holds the folder's lock while it loads.
  FileLock other = FileLock::try_acquire(folder.string() + ".lock");
  ASSERT_TRUE(other.held());
  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_TRUE(std::filesystem::exists(folder / "in_use.gtl"));
  const auto side = board->layers.at(0).path.parent_path();
  EXPECT_NE(side, folder);
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"board.gtl"}));
  // Once the other load is over, the next load takes the usual folder and clears the one it
  // had to use beside it.
  other = FileLock();
  board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->layers.at(0).path.parent_path(), folder);
  EXPECT_FALSE(std::filesystem::exists(side));
}

// Several threads read the entries of one opened archive at once, each in its own order:
// stored, deflated and (where libzip has it) bzip2 entries, empty and long ones.
TEST(ZipArchiveRead, ThreadsShareOneArchive) {
  TempDir dir;
  const auto path = dir.path() / "mixed.zip";
  std::vector<Entry> entries;
  std::string long_text;
  for (int i = 0; i < 20000; ++i) long_text += fmt::format("X{}Y{}D03*\n", i * 7, i * 13);
  entries.push_back({"empty.txt", ""});
  entries.push_back({"stored.gbr", long_text, true});
  entries.push_back({"deflated.gbr", long_text});
  entries.push_back({"small.drl", std::string(kDrill)});
  const bool bzip2 = zip_compression_method_supported(ZIP_CM_BZIP2, 1) != 0;
  if (bzip2) entries.push_back({"bzip2.gbr", long_text.substr(0, 70000), false, ZIP_CM_BZIP2});
  make_zip(path, entries);
  auto zip = ZipArchive::open(path);
  ASSERT_TRUE(zip.has_value()) << zip.error().message;
  ASSERT_EQ(zip->entry_count(), entries.size());

  const auto read_all = [&](std::size_t i) {
    std::string out;
    auto n = zip->read_entry(i, std::uint64_t{1} << 30, [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    return n && *n == out.size() ? out : std::string("failed");
  };
  std::vector<std::vector<std::string>> seen(8, std::vector<std::string>(entries.size()));
  {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t i = (k + t) % entries.size();
            seen[t][i] = read_all(i);
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  for (std::size_t t = 0; t < seen.size(); ++t) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(seen[t][i], entries[i].data) << "thread " << t << ", " << entries[i].name;
    }
  }

  // Past the limit, and a sink that gives up: each fails with its own text.
  for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
    auto capped = zip->read_entry(i, 1000, [](std::string_view) { return true; });
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error(), kZipLimitExceeded);
    auto refused =
        zip->read_entry(i, std::uint64_t{1} << 30, [](std::string_view) { return false; });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "写入失败");
  }
}

// Files that play no part in the board (drawings, pictures, reports) are not unpacked: they are
// listed at their size, and a damaged one goes unnoticed because it is never read. The
// extension report is read, so a damaged one is reported like any other entry.
TEST_F(ZipLoad, FilesThatAreNeverReadAreNotUnpacked) {
  const auto zip = dir_.path() / "docs.zip";
  const std::string drawing = "%PDF-1.4 MARKER " + std::string(5000, 'p');
  make_zip(zip, {{"plot/board.gtl", std::string(kGerber)},
                 {"plot/drawing.pdf", drawing, true},
                 {"plot/board.EXTREP", "MARKER report", true}});
  std::string bytes = read_bytes(zip);
  for (std::size_t at = bytes.find("MARKER"); at != std::string::npos;
       at = bytes.find("MARKER", at + 1)) {
    bytes[at] = 'm';  // both check sums no longer fit
  }
  write_bytes(zip, bytes);
  auto board = load_board(zip, nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  EXPECT_EQ(layer_names(*board), (std::vector<std::string>{"board.gtl", "drawing.pdf"}));
  for (const LayerRecord& r : board->layers) {
    if (r.name != "drawing.pdf") continue;
    EXPECT_EQ(r.file_kind, FileKind::Other);
    EXPECT_EQ(r.file_size, drawing.size());
  }
  std::vector<std::string> failures;
  for (const auto& m : board->messages) {
    if (m.starts_with("ZIP 条目解压失败")) failures.push_back(m);
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("ZIP 条目解压失败，已跳过：plot/board.EXTREP（"))
      << failures[0];
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_F(ZipLoad, NotAnArchiveGivesTheReadersText) {
  const auto fake = dir_.path() / "fake.zip";
  write_bytes(fake, "this is no archive");
  auto board = load_board(fake, nullptr, false);
  ASSERT_FALSE(board.has_value());
  EXPECT_TRUE(board.error().message.starts_with("无法打开 ZIP 压缩包："));

  // A FIFO named like an archive is refused at once, not waited on for a writer.
  const auto fifo = dir_.path() / "fifo.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto refused = load_board(fifo, nullptr, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("无法打开 ZIP 压缩包："))
      << refused.error().message;
}

}  // namespace
}  // namespace kv
