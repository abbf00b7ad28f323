// The application core stays below the user interface: its files include only the core's
// floors, the scene layer and themselves, and never a GUI, GL or window-system header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/test_paths.h"

namespace kv {
namespace {

TEST(AppLayer, IncludesPointDownOnly) {
  // The repository: KV_SOURCE_DIR, else two levels above the fixtures folder (tests/fixtures).
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::filesystem::path root = source != nullptr && *source != '\0'
                                         ? std::filesystem::path(source)
                                         : test::fixtures_dir().parent_path().parent_path();
  const std::filesystem::path app_dir = root / "src" / "app";
  ASSERT_TRUE(std::filesystem::is_directory(app_dir)) << app_dir;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const std::regex allowed_local(R"(^(app|render/scene|core|rules|dfm|output|store|platform)/)");
  const std::regex forbidden_system(R"((^|/)(imgui|GL|GLES\d?|EGL|GLFW|X11|glad|backends)[/._])",
                                    std::regex::icase);
  std::size_t files = 0, includes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_dir)) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      ++includes;
      const std::string target = m[2];
      const std::string where = entry.path().filename().string() + ":" + std::to_string(n);
      if (m[1] == "\"") {
        EXPECT_TRUE(std::regex_search(target, allowed_local)) << where << " includes " << target;
      } else {
        EXPECT_FALSE(std::regex_search(target, forbidden_system))
            << where << " includes " << target;
      }
    }
  }
  EXPECT_GT(files, 10u);
  EXPECT_GT(includes, 50u);
}

}  // namespace
}  // namespace kv
