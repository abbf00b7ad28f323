/*
 * Checks how the data directory is chosen: a usable environment variable wins, otherwise a default
 * is picked from a chain of candidate folders. The pure parts, judging the variable's value and
 * walking the chain, are tested with plain inputs and a fake write probe. The rest runs against
 * the real environment and file system, with variables set only for the enclosing scope.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/data_dir.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, HomeVariableIsUsedWhenNotBlankAndKeptExactly) {
  struct Case {
    const char* value;
    std::optional<std::string> want;
  };
  // Blank or invalid values count as unset, but a usable value is never trimmed: `" /srv/k "`
  // keeps both spaces, since they may belong to the folder's name.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t\n", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},  // ideographic space
      {"\xFF/data", std::nullopt},     // not UTF-8
      {"/srv/kelvora", "/srv/kelvora"},
      {" /srv/k ", " /srv/k "},
      {"relative", "relative"},
  };
  for (const Case& c : cases) {
    const auto got = data_dir_from_home_variable(c.value);
    // Has to stop the test on a mismatch, because `*c.want` is read below whenever `got` holds a
    // value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (c.value ? c.value : "(unset)");
    if (got) {
      EXPECT_EQ(got->string(), *c.want);
    }
  }

  test::TempDir dir;
  {
    test::ScopedEnv env("KELVORA_HOME", (dir / " padded ").string());
    EXPECT_EQ(data_dir(), dir / " padded ");
  }
  {
    test::ScopedEnv env("KELVORA_HOME", std::string("   "));
    EXPECT_EQ(data_dir(), default_data_dir());
  }
}

TEST(DataDir, FallbackOrder) {
  // Both probes record their argument, so a case checks which folders were tested for writing as
  // well as which one was chosen.
  std::vector<fs::path> probed;
  const auto probe_ok = [&](const fs::path& p) {
    probed.push_back(p);
    return true;
  };
  const auto probe_fails = [&](const fs::path& p) {
    probed.push_back(p);
    return false;
  };
  struct Case {
    const char* what;
    std::optional<fs::path> exe;
    std::optional<std::string> xdg, home;
    bool probe;
    fs::path want;
    std::vector<fs::path> probed;
  };
  // The order is `config` beside the program if the probe accepts it, then an absolute XDG folder,
  // then `.config` under a non-empty home, then the working directory. The last path component of
  // `executable` is dropped, so `/opt/k` probes `/opt/config`, while a bare `kelvora` has no
  // folder and is not probed.
  const Case cases[] = {
      {"program folder writable",
       "/opt/k/bin/kelvora",
       "/x",
       "/home/u",
       true,
       "/opt/k/bin/config",
       {"/opt/k/bin/config"}},
      {"read-only program folder: no test of the user folder",
       "/opt/k/bin/kelvora",
       "/x/cfg",
       "/home/u",
       false,
       "/x/cfg/Kelvora",
       {"/opt/k/bin/config"}},
      {"no XDG folder",
       "/opt/k",
       std::nullopt,
       "/home/u",
       false,
       "/home/u/.config/Kelvora",
       {"/opt/config"}},
      {"relative XDG folder", std::nullopt, "cfg", "/home/u", true, "/home/u/.config/Kelvora", {}},
      {"empty XDG folder", std::nullopt, "", "/home/u", true, "/home/u/.config/Kelvora", {}},
      {"nothing known", std::nullopt, std::nullopt, "", true, "/work/here/kelvora-data", {}},
      {"program without a folder",
       "kelvora",
       std::nullopt,
       std::nullopt,
       true,
       "/work/here/kelvora-data",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probed.clear();
    DataDirSources s;
    s.executable = c.exe;
    s.xdg_config_home = c.xdg;
    s.home = c.home;
    s.working_dir = "/work/here";
    if (c.probe) {
      s.probe = probe_ok;
    } else {
      s.probe = probe_fails;
    }
    EXPECT_EQ(choose_default_data_dir(s), c.want);
    EXPECT_EQ(probed, c.probed);
  }
}

TEST(DataDir, FallbackIsDecidedOnce) {
  // Must be unset, or `data_dir()` would return the variable's folder and never reach the default.
  test::ScopedEnv no_home("KELVORA_HOME", std::nullopt);
  const fs::path first = data_dir();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first.is_absolute());
  test::TempDir dir;
  // A choice made anew on each call could follow these variables to another folder.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  test::ScopedEnv home("HOME", dir.path().string());
  EXPECT_EQ(data_dir(), first);
  EXPECT_EQ(default_data_dir(), first);
}

TEST(DataDir, WriteProbeCreatesTheFolderAndLeavesNoFile) {
  test::TempDir dir;
  const auto target = dir / "a" / "b" / "config";
  EXPECT_TRUE(write_probe(target));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));
  test::write_text(dir / "file", "x");
  // Fails in two ways: a regular file as the parent, then a regular file as the target itself.
  EXPECT_FALSE(write_probe(dir / "file" / "config"));
  EXPECT_FALSE(write_probe(dir / "file"));
}

}  // namespace
}  // namespace kv
