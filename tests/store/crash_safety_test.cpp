// Saves that die half-way or run out of room must leave the previous file as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "store/customer_profiles.h"
#include "store/experience_file.h"
#include "store/layer_colours.h"
#include "store/project.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"
#include "store_test_util.h"

namespace kv {
namespace {

StencilProject big_project() {
  StencilProject p;
  p.gerberFolder = "/boards/big";
  for (int id = 1; id <= 200; ++id) {
    p.edits.top_overrides[id] = {{{0.1 * id, 0}, {0.1 * id + 1, 0}, {0.1 * id + 1, 1}}};
  }
  return p;
}

// Runs `save` in a child process whose files may not grow beyond 2 KiB: the write of a larger
// document is cut off there. With `die` the child is killed by the signal the system sends,
// as by a crash in the middle of the write; otherwise the signal is ignored and the write
// fails like on a full disk. Returns the child's wait status.
template <class Save>
int run_limited(bool die, Save save, rlim_t limit = 2048) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, die ? SIG_DFL : SIG_IGN);
    const bool ok = save();
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(CrashSafety, AProjectSaveCutOffHalfWayLeavesTheOldFileIntact) {
  test::TempDir dir;
  const auto path = dir / "job.ovproj";
  StencilProject old;
  old.gerberFolder = "/boards/old";
  ASSERT_TRUE(save_project_json(old, path));
  const std::string before = test::read_text(path);
  ASSERT_LT(before.size(), 2048u);
  const StencilProject big = big_project();
  ASSERT_GT(project_to_json(big)->size(), 8192u);

  // Killed while writing.
  const int killed = run_limited(true, [&] { return bool(save_project_json(big, path)); });
  ASSERT_TRUE(WIFSIGNALED(killed));
  EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
  EXPECT_EQ(test::read_text(path), before);
  auto reopened = load_project_json(path);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(*reopened, old);

  // Out of room: the failure is reported and no temporary file stays behind.
  const int full = run_limited(false, [&] {
    auto res = save_project_json(big, path);
    return !res && res.error().find("job.ovproj") != std::string::npos;
  });
  ASSERT_TRUE(WIFEXITED(full));
  EXPECT_EQ(WEXITSTATUS(full), 0) << "the failed save was not reported";
  EXPECT_EQ(test::read_text(path), before);
  EXPECT_EQ(test::count_files_starting(dir.path(), ".job.ovproj."), 0)
      << "the killed run's temporary file is removed by the next save";

  // Without the limit the save goes through.
  ASSERT_TRUE(save_project_json(big, path));
  EXPECT_EQ(*load_project_json(path), big);
}

// A save of any document killed half-way leaves its temporary file behind; the next load of
// that document removes it, and so does the next save.
TEST(CrashSafety, TemporaryFilesOfKilledSavesGoOnTheNextLoadOrSave) {
  namespace fs = std::filesystem;
  test::ScratchDataDir data;
  PadRecord pad;
  pad.width = 1.0;
  pad.height = 0.5;
  const PolygonSet outline = {{{-0.4, -0.2}, {0.4, -0.2}, {0.4, 0.2}, {-0.4, 0.2}}};
  CustomerProfile profile;
  profile.name = "甲";
  struct Document {
    const char* name;
    fs::path path;
    std::function<bool()> save;
    std::function<void()> load;
  };
  const Document documents[] = {
      {"preferences", ui_prefs_path(),
       [] {
         UiPrefs p;
         return bool(set_ui_pref(p, UiPref::ShowFps, true));
       },
       [] { EXPECT_TRUE(load_ui_prefs().warning.empty()); }},
      {"colours", layer_colours_path(),
       [] {
         LayerColourMap m;
         return bool(change_layer_colour(m, "Paste:Top", Rgb{1, 2, 3}));
       },
       [] { EXPECT_TRUE(load_layer_colours().warning.empty()); }},
      {"recent list", recent_folders_path(),
       [] {
         RecentFolders r;
         return bool(push_recent_folder(r, "/boards/" + std::string(100, 'x')));
       },
       [] { EXPECT_TRUE(load_recent_folders().warning.empty()); }},
      {"library", experience_library_path(),
       [&] {
         std::vector<ExperienceEntry> e;
         return bool(store_experience_pads(e, {{pad, outline}}, "人工录入"));
       },
       [] { EXPECT_TRUE(load_experience_library().warning.empty()); }},
      {"profile", customer_profile_path("甲"), [&] { return bool(save_customer_profile(profile)); },
       [] { (void)load_customer_profiles(); }},
      {"project", data.path() / "job.ovproj",
       [&] { return bool(save_project_json(big_project(), data.path() / "job.ovproj")); },
       [&] { (void)load_project_json(data.path() / "job.ovproj"); }},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(d.name);
    const auto temp_files = [&] {
      int n = 0;
      for (const auto& e : fs::directory_iterator(d.path.parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("." + d.path.filename().string() + ".") && name.ends_with(".tmp")) ++n;
      }
      return n;
    };
    // Killed while writing its temporary file (files may not grow beyond 16 bytes).
    int status = run_limited(true, d.save, 16);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(temp_files(), 1);
    d.load();
    EXPECT_EQ(temp_files(), 0) << "left after the load";
    status = run_limited(true, d.save, 16);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(temp_files(), 1);
    ASSERT_TRUE(d.save());
    EXPECT_EQ(temp_files(), 0) << "left after the save";
    EXPECT_TRUE(fs::exists(d.path));
  }
}

TEST(CrashSafety, AtomicWriteKeepsPermissionsAndFollowsLinks) {
  test::TempDir dir;
  const auto target = dir / "real.json";
  test::write_text(target, "old");
  std::filesystem::permissions(target, std::filesystem::perms(0600));
  std::filesystem::create_symlink(target, dir / "link.json");
  ASSERT_TRUE(write_file_atomic(dir / "link.json", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
  // A target that is a folder is refused and stays.
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(write_file_atomic(dir / "folder", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

}  // namespace
}  // namespace kv
