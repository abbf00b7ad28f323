// Reading a stored document is bounded: the parse holds a small multiple of the text, and a
// path that is a pipe, a device or an oversized file is refused at once, unread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "store/customer_profiles.h"
#include "store/data_dir.h"
#include "store/experience_file.h"
#include "store/json_document.h"
#include "store/layer_colours.h"
#include "store/project.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Memory of a parse and of a whole read, as multiples of the text. The parse keeps one
// 16-byte node per value, and a value takes at least two characters with its separator. What
// a reader builds adds what the values hold: 16 bytes per point of six characters, in a list
// that grows by doubling.
constexpr double kParseBound = 8.5;
constexpr double kReadBound = 15.0;

std::string repeated(std::string_view open, std::string_view item, std::string_view close,
                     std::size_t bytes) {
  std::string s(open);
  s.reserve(bytes);
  s += item;
  while (s.size() + item.size() + 1 + close.size() <= bytes) {
    if (open.empty() || open.back() != '"') s += ',';
    s += item;
  }
  return s + std::string(close);
}

TEST(ReadBounds, ParseMemoryIsASmallMultipleOfTheText) {
  constexpr std::size_t kBytes = 256 << 10;
  struct Shape {
    const char* name;
    std::string text;
  };
  const Shape shapes[] = {
      {"one-digit numbers", repeated("[", "0", "]", kBytes)},
      {"empty arrays", repeated("[", "[]", "]", kBytes)},
      {"empty strings", repeated("[", "\"\"", "]", kBytes)},
      {"object members", repeated("{", "\"\":0", "}", kBytes)},
      {"points", repeated("[", "[0,0]", "]", kBytes)},
      {"escaped strings", repeated("[", "\"\\n\"", "]", kBytes)},
      {"one escaped string", repeated("\"", "\\n", "\"", kBytes)},
      {"one plain string", repeated("\"", "a", "\"", kBytes)},
  };
  for (const Shape& s : shapes) {
    const auto parse = test::peak_bytes_of([&] { ASSERT_TRUE(parse_json_document(s.text)); });
    EXPECT_LE(static_cast<double>(parse), kParseBound * static_cast<double>(s.text.size()))
        << s.name;
  }

  // A valid library whose one entry has an outline of 512 KiB of points.
  const std::string library =
      R"({"entries": [{"sizeX": 1, "sizeY": 1, "shape": "Rectangle", "note": "", "localOutline": [)" +
      repeated("[", "[0,0]", "]", 2 * kBytes) + "]}]}";
  std::size_t points = 0;
  const auto peak = test::peak_bytes_of([&] {
    auto entries = experience_library_from_json(library);
    ASSERT_TRUE(entries) << entries.error();
    points = entries->at(0).localOutline.at(0).size();
  });
  EXPECT_GT(points, 2 * kBytes / 7);
  EXPECT_LE(static_cast<double>(peak), kReadBound * static_cast<double>(library.size()));
}

// Every list of every document, given a long list of elements of the wrong kind, fails at the
// first one without having made room for all of them: a reader takes no more than its parse.
TEST(ReadBounds, NoListIsSizedFromTheCountInTheFile) {
  const std::string zeros = repeated("[", "0", "]", 512 << 10);
  struct Place {
    const char* list;
    std::string before, after;
    std::function<bool(std::string_view)> read;
  };
  const std::string entry = R"({"sizeX": 1, "sizeY": 1, "shape": "Rectangle", "note": "", )";
  const Place places[] = {
      {"recent folders", "", "", [](auto t) { return bool(recent_folders_from_json(t)); }},
      {"library entries", R"({"entries": )", "}",
       [](auto t) { return bool(experience_library_from_json(t)); }},
      {"outline rings", R"({"entries": [)" + entry + R"("localOutline": )", "}]}",
       [](auto t) { return bool(experience_library_from_json(t)); }},
      {"ring points", R"({"entries": [)" + entry + R"("localOutline": [)", "]}]}",
       [](auto t) { return bool(experience_library_from_json(t)); }},
      {"profile rules", R"({"name": "甲", "rules": )", "}",
       [](auto t) { return bool(customer_profile_from_json(t)); }},
      {"rule shapes", R"({"name": "甲", "rules": [{"shapes": )", "}]}",
       [](auto t) { return bool(customer_profile_from_json(t)); }},
      {"manual outlines", R"({"gerberFolder": "", "edits": {"top_overrides": {"1": )", "}}}",
       [](auto t) { return bool(project_from_json(t)); }},
  };
  for (const Place& p : places) {
    const std::string text = p.before + zeros + p.after;
    bool read = true;
    const auto peak = test::peak_bytes_of([&] { read = p.read(text); });
    EXPECT_FALSE(read) << p.list;
    EXPECT_LE(static_cast<double>(peak), kParseBound * static_cast<double>(text.size())) << p.list;
  }
}

// What is at a document's path.
enum class Hostile { NamedPipe, LinkToDevZero, SparseOversized };

void make_hostile(const fs::path& path, Hostile kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Hostile::NamedPipe:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Hostile::LinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Hostile::SparseOversized: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // 2 GiB, no blocks on disk
      ::close(fd);
      break;
    }
  }
}

const char* expected_reason(Hostile kind) {
  switch (kind) {
    case Hostile::NamedPipe:
      return "不是普通文件（命名管道），未读取";
    case Hostile::LinkToDevZero:
      return "不是普通文件（字符设备），未读取";
    case Hostile::SparseOversized:
      break;
  }
  return "过大（2 GiB，上限 ";
}

TEST(ReadBounds, PipesDevicesAndOversizedFilesAreRefusedAtOnce) {
  // A read that waited on the pipe would end the test program here rather than hang.
  ::alarm(60);
  struct Document {
    const char* name;
    std::function<fs::path()> path;
    // Reads the document; returns the warning or error text.
    std::function<std::string()> read;
    bool kept_aside;  // data-directory documents are renamed aside
  };
  std::vector<ExperienceEntry> entries;
  const Document documents[] = {
      {"ui_prefs.json", ui_prefs_path, [] { return load_ui_prefs().warning; }, true},
      {"layer_colors.json", layer_colours_path, [] { return load_layer_colours().warning; }, true},
      {"recent_folders.json", recent_folders_path, [] { return load_recent_folders().warning; },
       true},
      {"experience_vtwo.json", experience_library_path,
       [] { return load_experience_library().warning; }, true},
      {"customer profile", [] { return customer_profile_path("甲"); },
       [] {
         std::vector<std::string> skipped;
         EXPECT_TRUE(list_customer_profile_files(&skipped).empty());
         return skipped.empty() ? std::string() : skipped[0];
       },
       false},
      {"project", [] { return data_dir().parent_path() / "job.ovproj"; },
       [] { return load_project_json(data_dir().parent_path() / "job.ovproj").error(); }, false},
      {"library import", [] { return data_dir().parent_path() / "import.json"; },
       [&] {
         auto r = merge_experience_library_file(entries, data_dir().parent_path() / "import.json");
         EXPECT_FALSE(r);
         return r ? std::string() : r.error();
       },
       false},
  };
  for (Hostile kind : {Hostile::NamedPipe, Hostile::LinkToDevZero, Hostile::SparseOversized}) {
    for (const Document& d : documents) {
      SCOPED_TRACE(::testing::Message() << d.name << " / " << expected_reason(kind));
      test::ScratchDataDir data;
      const fs::path path = d.path();
      make_hostile(path, kind);
      std::string text;
      const auto start = std::chrono::steady_clock::now();
      const auto peak = test::peak_bytes_of([&] { text = d.read(); });
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, std::chrono::seconds(1));
      EXPECT_LT(peak, std::size_t{100} << 20);
      EXPECT_NE(text.find(expected_reason(kind)), std::string::npos) << text;
      if (d.kept_aside) {
        EXPECT_NE(text.find(".bad-"), std::string::npos) << text;
        EXPECT_TRUE(file_missing(path));
      }
    }
  }
  ::alarm(0);
}

}  // namespace
}  // namespace kv
