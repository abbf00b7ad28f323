// Every include points down: a file of src/ includes files of its own floor and of the floors
// below it (the order is src/floors.txt), and the headless floors (the core library and the
// application state) include no GUI, OpenGL, EGL or window-system header.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_paths.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// One include directive, split into its name and its form. The form matters later: the ban on
// window-system headers applies to both forms, while only a quoted name with a folder is compared
// by floor.
struct Include {
  bool quoted = false;  // "..." rather than <...>
  std::string target;
};

// Eats the line from the front and gives up at the first thing that does not fit, so an include
// behind "//" fails at the '#' test and an include through a macro fails at the delimiter test.
std::optional<Include> parse_include(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
  const char close = line.front() == '"' ? '"' : '>';
  // The search starts past the opening delimiter, since a quote closes with the character it
  // opened with. For <a.h> the end is 4 and the target the 3 characters between.
  const std::size_t end = line.find(close, 1);
  if (end == std::string_view::npos) return std::nullopt;
  return Include{close == '"', std::string(line.substr(1, end - 1))};
}

// Takes its own copy because it lowers the case, so that "GL/gl.h" meets the entry "gl".
bool gui_or_window_system(std::string target) {
  std::transform(target.begin(), target.end(), target.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Matched by prefix, because "imgui_internal.h" has the first part "imgui_internal", which
  // equals no entry of the list below.
  if (target.starts_with("imgui") || target.starts_with("glfw")) return true;
  // Cut at the first '/' or '.' and compared whole: "X11/Xlib.h" gives "x11" and is found,
  // "glob.h" gives "glob" and is not, although it begins with "gl".
  const std::string first = target.substr(0, target.find_first_of("/."));
  constexpr std::array<std::string_view, 9> kFolders{"gl",  "gles2", "gles3", "egl",     "glfw",
                                                     "x11", "glad",  "epoxy", "backends"};
  return std::find(kFolders.begin(), kFolders.end(), first) != kFolders.end();
}

// One line of floors.txt. Its height is not stored: it is the index in the vector, 0 at the
// bottom, so the vector must keep the file's order.
struct Floor {
  std::string folder;  // below src/, e.g. "core/gerber"
  bool headless = false;
};

// The floors of `floors.txt`, bottom first; '#' starts a comment.
std::vector<Floor> read_floors(const fs::path& file) {
  std::vector<Floor> floors;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Floor f;
    // Blank and comment-only lines hold no word and are skipped, so they take up no floor number.
    if (!(words >> f.folder)) continue;
    std::string mark;
    while (words >> mark) f.headless = f.headless || mark == "headless";
    floors.push_back(f);
  }
  return floors;
}

// The floor of a folder or file path below src/: the longest listed folder it lies in.
std::optional<std::size_t> floor_of(const std::vector<Floor>& floors, std::string_view path) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    const std::string& f = floors[i].folder;
    // The prefix must end where a folder name ends. "core/padsx/x.h" starts with "core/pads" but
    // goes on with 'x', so it belongs to "core".
    const bool inside = path.starts_with(f) && (path.size() == f.size() || path[f.size()] == '/');
    // The longest match wins whatever the order of the list: "core/pads/x.h" lies in both "core"
    // (4) and "core/pads" (9) and gets the latter.
    if (inside && (!best || f.size() > floors[*best].folder.size())) best = i;
  }
  return best;
}

// The result of a scan. The two counts let a caller tell a tree without faults from one where
// hardly anything was read.
struct Scan {
  std::vector<std::string> faults;  // one line each, naming the file and the include
  std::size_t files = 0;
  std::size_t includes = 0;
};

// Reads every .h, .cpp and .inc file below `src` against `src`/floors.txt.
Scan scan_sources(const fs::path& src) {
  Scan scan;
  const std::vector<Floor> floors = read_floors(src / "floors.txt");
  // An unreadable floors.txt also ends up here, as its first getline fails. One fault then
  // replaces one for each file.
  if (floors.empty()) {
    scan.faults.push_back((src / "floors.txt").string() + ": no floors");
    return scan;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".inc"))
      files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the order of the faults repeatable, and
  // the test below compares them as a list.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    ++scan.files;
    // The generic form has forward slashes on every platform, as floor_of() expects.
    const std::string rel = path.lexically_relative(src).generic_string();
    const auto own = floor_of(floors, rel);
    // Such a file counts in `files`, but its includes are neither checked nor counted.
    if (!own) {
      scan.faults.push_back("src/" + rel + ": its folder is on no floor of floors.txt");
      continue;
    }
    std::ifstream in(path);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const auto inc = parse_include(line);
      if (!inc) continue;
      ++scan.includes;
      const std::string where = "src/" + rel + ":" + std::to_string(n) + " includes " +
                                (inc->quoted ? "\"" + inc->target + "\"" : "<" + inc->target + ">");
      // Tested before the floors and for both forms of include; the `continue` keeps it to one
      // fault per include.
      if (floors[*own].headless && gui_or_window_system(inc->target)) {
        scan.faults.push_back(where + ": " + floors[*own].folder +
                              " is headless and includes no GUI, GL or window-system header");
        continue;
      }
      // A quoted name without a folder is a file beside this one (or generated beside it).
      if (!inc->quoted || inc->target.find('/') == std::string::npos) continue;
      // The target is looked up as a path below src/, not relative to the including file. Equal
      // floors pass; only a higher index is a fault, and messages number the floors from 1.
      const auto target = floor_of(floors, inc->target);
      if (!target) {
        scan.faults.push_back(where + ": the included folder is on no floor of floors.txt");
      } else if (*target > *own) {
        scan.faults.push_back(where + ": " + floors[*own].folder + " (floor " +
                              std::to_string(*own + 1) + ") may not include " +
                              floors[*target].folder + " (floor " + std::to_string(*target + 1) +
                              ")");
      }
    }
  }
  return scan;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

fs::path repository_root() {
  // KV_SOURCE_DIR, else two levels above the fixtures folder (tests/fixtures).
  const char* source = std::getenv("KV_SOURCE_DIR");
  // An empty KV_SOURCE_DIR counts as unset.
  return source != nullptr && *source != '\0' ? fs::path(source)
                                              : test::fixtures_dir().parent_path().parent_path();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the text can be read back right
  // after the call.
  std::ofstream(path) << text;
}

// Tries the helpers on known names first: if they recognised nothing, the scan of the real sources
// would pass without checking anything.
TEST(Layering, TheCheckKnowsWhatItLooksFor) {
  EXPECT_EQ(parse_include(" #  include <GL/gl.h> // x")->target, "GL/gl.h");
  EXPECT_TRUE(parse_include("#include \"app/app.h\"")->quoted);
  EXPECT_FALSE(parse_include("// #include <imgui.h>"));
  for (const char* bad : {"imgui.h", "imgui_internal.h", "GL/gl.h", "GLFW/glfw3.h", "EGL/egl.h",
                          "X11/Xlib.h", "GLES3/gl3.h", "glad/glad.h"}) {
    EXPECT_TRUE(gui_or_window_system(bad)) << bad;
  }
  for (const char* fine : {"vector", "glob.h", "fmt/format.h", "tbb/parallel_invoke.h"}) {
    EXPECT_FALSE(gui_or_window_system(fine)) << fine;
  }
  const std::vector<Floor> floors{{"core", true}, {"core/pads", true}, {"ui", false}};
  EXPECT_EQ(floor_of(floors, "core/gerber/layer.h"), 0u);
  EXPECT_EQ(floor_of(floors, "core/pads/x.h"), 1u);
  EXPECT_EQ(floor_of(floors, "core/padsx/x.h"), 0u);
  EXPECT_EQ(floor_of(floors, "ui"), 2u);
  EXPECT_FALSE(floor_of(floors, "uix/a.h"));
}

TEST(Layering, NamesEveryWrongWayInclude) {
  const fs::path src = fs::path(::testing::TempDir()) / "kv_layering_src";
  // Files left by an interrupted run would be scanned too and upset the counts.
  fs::remove_all(src);
  write_file(src / "floors.txt", "# bottom first\nbase headless\nmid headless\ntop\n");
  write_file(src / "base/a.h", "#pragma once\n#include <vector>\n#include \"base/b.h\"\n");
  write_file(src / "base/b.h", "#pragma once\n#include \"mid/m.h\"\n");
  write_file(src / "mid/m.cpp",
             "#include \"mid/m.h\"\n#include \"base/a.h\"\n#include <GL/gl.h>\n");
  write_file(src / "mid/sub/s.h", "#include \"top/t.h\"\n#include \"near.inc\"\n");
  write_file(src / "top/t.cpp",
             "#include <imgui.h>\n#include \"mid/sub/s.h\"\n#include \"x/y.h\"\n");
  write_file(src / "odd/o.h", "#pragma once\n");
  const Scan scan = scan_sources(src);
  // floors.txt has none of the scanned extensions, so it is not among the 6. The 11 includes are 2
  // + 1 + 3 + 2 + 3, with "near.inc" counted though no such file exists.
  EXPECT_EQ(scan.files, 6u);
  EXPECT_EQ(scan.includes, 11u);
  const std::vector<std::string> expected{
      "src/base/b.h:2 includes \"mid/m.h\": base (floor 1) may not include mid (floor 2)",
      "src/mid/m.cpp:3 includes <GL/gl.h>: mid is headless and includes no GUI, GL or "
      "window-system header",
      "src/mid/sub/s.h:1 includes \"top/t.h\": mid (floor 2) may not include top (floor 3)",
      "src/odd/o.h: its folder is on no floor of floors.txt",
      "src/top/t.cpp:3 includes \"x/y.h\": the included folder is on no floor of floors.txt",
  };
  EXPECT_EQ(scan.faults, expected) << joined(scan.faults);
  fs::remove_all(src);
}

TEST(Layering, EveryIncludeOfTheSourcesPointsDown) {
  const fs::path src = repository_root() / "src";
  ASSERT_TRUE(fs::is_regular_file(src / "floors.txt")) << src;
  const Scan scan = scan_sources(src);
  EXPECT_TRUE(scan.faults.empty()) << joined(scan.faults);
  // Lower bounds, so that a scan that found few files or parsed few includes cannot pass for lack
  // of faults.
  EXPECT_GT(scan.files, 300u);
  EXPECT_GT(scan.includes, 1000u);
}

}  // namespace
}  // namespace kv
