// The application core stays below the user interface: its files include only the core's
// floors, the scene layer and themselves, and never a GUI, GL or window-system header.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_paths.h"

namespace kv {
namespace {

struct Include {
  bool quoted = false;  // "..." rather than <...>
  std::string target;
};

// Reads one line by cutting pieces off the front, and gives nothing as soon as a piece does not
// fit. For " #  include <GL/gl.h> // x" what remains at the end is "<GL/gl.h> // x"; the closing
// mark is at 8, so the 7 characters from 1 are the target.
std::optional<Include> parse_include(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  // A commented-out include starts with a slash and ends here.
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
  const char close = line.front() == '"' ? '"' : '>';
  // The search starts at 1 because a quoted include opens and closes with the same character; from
  // 0 it would find the opening one.
  const std::size_t end = line.find(close, 1);
  if (end == std::string_view::npos) return std::nullopt;
  return Include{close == '"', std::string(line.substr(1, end - 1))};
}

bool allowed_local(std::string_view target) {
  for (std::string_view floor :
       {"app/", "render/scene/", "core/", "rules/", "dfm/", "output/", "store/", "platform/"}) {
    if (target.starts_with(floor)) return true;
  }
  return false;
}

// Takes a copy because it lowers the case first, which lets GL/, GLFW/ and X11/ match the
// lower-case names.
bool gui_or_window_system(std::string target) {
  std::transform(target.begin(), target.end(), target.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Matched as a prefix so that imgui_internal.h is caught along with imgui.h.
  if (target.starts_with("imgui") || target.starts_with("glfw")) return true;
  // Compares the whole first part, up to a slash or dot: GL/gl.h gives gl and is caught, while
  // glob.h gives glob and passes. A name with neither, such as vector, is compared whole.
  const std::string first = target.substr(0, target.find_first_of("/."));
  constexpr std::array<std::string_view, 9> kFolders{"gl",  "gles2", "gles3", "egl",     "glfw",
                                                     "x11", "glad",  "epoxy", "backends"};
  return std::find(kFolders.begin(), kFolders.end(), first) != kFolders.end();
}

// Tries the helpers on known lines, since the scan below would also pass if they recognised
// nothing.
TEST(AppLayer, TheCheckKnowsWhatItLooksFor) {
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
  EXPECT_FALSE(allowed_local("ui/theme/tokens.h"));
  EXPECT_FALSE(allowed_local("render/gl/facade.h"));
}

TEST(AppLayer, IncludesPointDownOnly) {
  // The repository: KV_SOURCE_DIR, else two levels above the fixtures folder (tests/fixtures).
  const char* source = std::getenv("KV_SOURCE_DIR");
  // An empty variable counts as unset; the null test has to come first, before the pointer is
  // read.
  const std::filesystem::path root = source != nullptr && *source != '\0'
                                         ? std::filesystem::path(source)
                                         : test::fixtures_dir().parent_path().parent_path();
  const std::filesystem::path app_dir = root / "src" / "app";
  // Stops here if the folder is missing, because the directory iterator would throw on it.
  ASSERT_TRUE(std::filesystem::is_directory(app_dir)) << app_dir;
  std::size_t files = 0, includes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_dir)) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    // The count is in the loop header so that lines skipped by continue are still numbered.
    for (int n = 1; std::getline(in, line); ++n) {
      const auto inc = parse_include(line);
      if (!inc) continue;
      ++includes;
      const std::string where = entry.path().filename().string() + ":" + std::to_string(n);
      // Quoted includes must be on the allowed list. Angle-bracket ones are checked just against
      // the forbidden names, so standard and library headers need no entry.
      if (inc->quoted) {
        EXPECT_TRUE(allowed_local(inc->target)) << where << " includes " << inc->target;
      } else {
        EXPECT_FALSE(gui_or_window_system(inc->target)) << where << " includes " << inc->target;
      }
    }
  }
  // Lower bounds that make the test fail if the scan found almost nothing, as with a wrong root or
  // a parser that no longer matches.
  EXPECT_GT(files, 10u);
  EXPECT_GT(includes, 50u);
}

}  // namespace
}  // namespace kv
